// The built-in functions this runtime keeps in the catalogue but does not carry out: user
// hooks, key sending, ODBC, phone and dial-in, an instrument family, PDF, SNMP, server
// reloads, the tag-database editing family and a few more. Each reads no argument and
// gives a fixed answer; most trace one line. They are all one table, and the handler
// table holds `unsupported_function<number>` for each row.
//
//   unsupported_function<51>,   // 51 USER3: "User3 function: unsupported.", 0 with quality 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

struct CMathValue;

enum class UnsupportedAnswer {
    // The integer 0 with quality 0; traces "<name> function: unsupported.".
    unsupported,
    // The real 0 with quality 0; traces as `unsupported`.
    unsupported_real,
    // The integer 1, quality kept; traces "<name> function is not available for CE".
    not_available,
    // The text `name` as the result, quality kept; traces `name`.
    not_available_text,
    // The integer `value` (quality 0 when `clears_quality`); no trace.
    silent_integer,
    // The real 0, quality kept; no trace.
    silent_real,
};

struct CUnsupportedFunction {
    int number;
    UnsupportedAnswer answer;
    std::u16string_view name = {}; // the traced name, or the whole message of a text answer
    int32_t value = 0;
    bool clears_quality = false;
};

inline constexpr CUnsupportedFunction unsupported_functions[] = {
    // The user hooks, key sending and the functions of the desktop system.
    {49, UnsupportedAnswer::unsupported, u"User1"},
    {50, UnsupportedAnswer::unsupported, u"User2"},
    {51, UnsupportedAnswer::unsupported, u"User3"},
    {52, UnsupportedAnswer::unsupported, u"User4"},
    {53, UnsupportedAnswer::unsupported, u"User5"},
    {54, UnsupportedAnswer::unsupported, u"User6"},
    {55, UnsupportedAnswer::unsupported, u"User7"},
    {56, UnsupportedAnswer::unsupported, u"User8"},
    {72, UnsupportedAnswer::unsupported, u"AppSendKeys"},
    {86, UnsupportedAnswer::unsupported, u"BeginCriticalSection"},
    {87, UnsupportedAnswer::unsupported, u"EndCriticalSection"},
    {89, UnsupportedAnswer::unsupported, u"SetAppPath"},
    {99, UnsupportedAnswer::unsupported, u"DisableMath"},
    {100, UnsupportedAnswer::unsupported, u"EnableMath"},
    {102, UnsupportedAnswer::unsupported, u"CleanReadQueue"},
    {104, UnsupportedAnswer::unsupported, u"ExitWindows"},
    // ODBC.
    {110, UnsupportedAnswer::unsupported, u"ODBCOpen"},
    {111, UnsupportedAnswer::unsupported, u"ODBCClose"},
    {112, UnsupportedAnswer::unsupported, u"ODBCBindCol"},
    {113, UnsupportedAnswer::unsupported, u"ODBCUnbindCol"},
    {114, UnsupportedAnswer::unsupported, u"ODBCSetFilter"},
    {115, UnsupportedAnswer::unsupported, u"ODBCSetSort"},
    {116, UnsupportedAnswer::unsupported, u"ODBCQuery"},
    {117, UnsupportedAnswer::unsupported, u"ODBCInsert"},
    {118, UnsupportedAnswer::unsupported, u"ODBCDelete"},
    {119, UnsupportedAnswer::unsupported, u"ODBCUpdate"},
    {120, UnsupportedAnswer::unsupported, u"ODBCMove"},
    {121, UnsupportedAnswer::unsupported, u"ODBCMoveFirst"},
    {122, UnsupportedAnswer::unsupported, u"ODBCMoveLast"},
    {123, UnsupportedAnswer::unsupported, u"ODBCMoveNext"},
    {124, UnsupportedAnswer::unsupported, u"ODBCMovePrev"},
    {125, UnsupportedAnswer::unsupported, u"ODBCCanAppend"},
    {126, UnsupportedAnswer::unsupported, u"ODBCCanTransact"},
    {127, UnsupportedAnswer::unsupported, u"ODBCCanUpdate"},
    {128, UnsupportedAnswer::unsupported, u"ODBCIsBOF"},
    {129, UnsupportedAnswer::unsupported, u"ODBCIsEOF"},
    {130, UnsupportedAnswer::unsupported, u"ODBCIsDeleted"},
    {131, UnsupportedAnswer::unsupported, u"ODBCBeginTrans"},
    {132, UnsupportedAnswer::unsupported, u"ODBCCommitTrans"},
    {133, UnsupportedAnswer::unsupported, u"ODBCRollback"}, // lower-case b, unlike its display name
    {134, UnsupportedAnswer::unsupported, u"ODBCExecuteSQL"},
    {135, UnsupportedAnswer::unsupported, u"ODBCIsFieldNull"},
    {136, UnsupportedAnswer::unsupported, u"ODBCIsFieldNullable"},
    {137, UnsupportedAnswer::unsupported, u"ODBCSetFieldNull"},
    {138, UnsupportedAnswer::unsupported, u"CloseSplashWindow"},
    {170, UnsupportedAnswer::unsupported, u"SendKeyObject"},
    {172, UnsupportedAnswer::unsupported, u"SetViewerPos"},
    // Dial-in and phone.
    {185, UnsupportedAnswer::unsupported, u"DialUpToCE"},
    {193, UnsupportedAnswer::unsupported, u"DialGetServerIP"},
    {195, UnsupportedAnswer::unsupported, u"PhoneDialUp"},
    {196, UnsupportedAnswer::unsupported, u"PhoneHangUp"},
    {197, UnsupportedAnswer::unsupported, u"PhoneStatus"},
    {198, UnsupportedAnswer::unsupported, u"PhoneEnableListen"},
    {199, UnsupportedAnswer::unsupported, u"PhoneDisableListen"},
    {78, UnsupportedAnswer::unsupported_real, u"InfoDiskFree"},
    // The instrument family and PDF.
    {204, UnsupportedAnswer::not_available, u"ZltSetChannelAlarm"},
    {266, UnsupportedAnswer::not_available, u"ZltChannelSet"},
    {267, UnsupportedAnswer::not_available, u"ZltModuleSet"},
    {268, UnsupportedAnswer::not_available, u"ZltInstSet"},
    {273, UnsupportedAnswer::not_available, u"ZltInstGet"},
    {48, UnsupportedAnswer::not_available, u"ZltGetLabelUnit"},
    {47, UnsupportedAnswer::not_available, u"ZltGetType"},
    {205, UnsupportedAnswer::not_available, u"ZltStartScan"},
    {206, UnsupportedAnswer::not_available, u"ZltStopScan"},
    {207, UnsupportedAnswer::not_available, u"ZltFormatPCCard"},
    {270, UnsupportedAnswer::not_available, u"Pdf"},
    {292, UnsupportedAnswer::not_available, u"ZltExport"},
    {216, UnsupportedAnswer::not_available_text,
     u"fZltGetDeviceStatus function is not available for CE"},
    {217, UnsupportedAnswer::not_available_text,
     u"fZltResetDeviceStatus function is not available for CE"},
    {208, UnsupportedAnswer::not_available_text,
     u"ZltGetErrorString function is not available for CE"},
    // Battery, application version and the vibration-analysis family.
    {254, UnsupportedAnswer::silent_real},
    {255, UnsupportedAnswer::silent_integer},
    {357, UnsupportedAnswer::silent_integer},
    {308, UnsupportedAnswer::silent_integer},
    {309, UnsupportedAnswer::silent_integer},
    {310, UnsupportedAnswer::silent_integer},
    {311, UnsupportedAnswer::silent_integer},
    {312, UnsupportedAnswer::silent_integer},
    {313, UnsupportedAnswer::silent_integer},
    {314, UnsupportedAnswer::silent_integer},
    {315, UnsupportedAnswer::silent_integer},
    {316, UnsupportedAnswer::silent_integer},
    {317, UnsupportedAnswer::silent_integer},
    {318, UnsupportedAnswer::silent_integer},
    {263, UnsupportedAnswer::silent_integer, {}, -5},
    // SNMP and the server-side application reload.
    {265, UnsupportedAnswer::silent_integer, {}, -9, true},
    {322, UnsupportedAnswer::silent_integer, {}, -9, true},
    {302, UnsupportedAnswer::silent_integer, {}, 0, true},
    {303, UnsupportedAnswer::silent_integer, {}, 0, true},
    // The tag-database editing family, custom calls and the time zone.
    {353, UnsupportedAnswer::silent_integer, {}, -1},
    {354, UnsupportedAnswer::silent_integer, {}, -1},
    {355, UnsupportedAnswer::silent_integer, {}, -1},
    {356, UnsupportedAnswer::silent_integer, {}, -1},
    {358, UnsupportedAnswer::silent_integer, {}, -1},
    {359, UnsupportedAnswer::silent_integer, {}, -1},
    {360, UnsupportedAnswer::silent_integer, {}, -1},
    {361, UnsupportedAnswer::silent_integer, {}, -1},
    {362, UnsupportedAnswer::silent_integer, {}, -1},
    {363, UnsupportedAnswer::silent_integer, {}, -1},
    {364, UnsupportedAnswer::silent_integer, {}, -1},
    {365, UnsupportedAnswer::silent_integer, {}, -1},
    {366, UnsupportedAnswer::silent_integer, {}, -1},
    {367, UnsupportedAnswer::silent_integer, {}, -1},
    {368, UnsupportedAnswer::silent_integer, {}, -1},
    {369, UnsupportedAnswer::silent_integer, {}, -1},
    {370, UnsupportedAnswer::silent_integer, {}, -1},
    {371, UnsupportedAnswer::silent_integer, {}, -1},
    {372, UnsupportedAnswer::silent_integer, {}, -1},
    {373, UnsupportedAnswer::silent_integer, {}, -1},
    {374, UnsupportedAnswer::silent_integer, {}, -1},
    {375, UnsupportedAnswer::silent_integer, {}, -1},
    {376, UnsupportedAnswer::silent_integer, {}, -1},
    {377, UnsupportedAnswer::silent_integer, {}, -1},
    {378, UnsupportedAnswer::silent_integer, {}, -1},
    {379, UnsupportedAnswer::silent_integer, {}, -1},
    {381, UnsupportedAnswer::silent_integer, {}, -1},
    {382, UnsupportedAnswer::silent_integer, {}, -1},
};

// The place in the table of a catalogue number's row; -1 when the function is not one of
// these.
constexpr int unsupported_function_row(int number) {
    for (size_t row = 0; row < std::size(unsupported_functions); ++row)
        if (unsupported_functions[row].number == number)
            return static_cast<int>(row);
    return -1;
}

// Gives the row's answer and writes its trace line.
void answer_unsupported_function(const CUnsupportedFunction& function, CMathValue* result);

// The handler of catalogue function Number, which must have a row above.
template <int Number> void unsupported_function(CMathValue* result, int, CMathValue**) {
    constexpr int row = unsupported_function_row(Number);
    static_assert(row >= 0, "no row for this number");
    answer_unsupported_function(unsupported_functions[row], result);
}

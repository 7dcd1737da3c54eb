// The built-in functions that open screens, set how tag values are displayed (display
// units, the decimal-points table), format a value as the screens do, read the display's
// resolution and set the keyboard language. The runtime keeps the display settings; the
// viewer (builtins/viewer_request.h) is told of each change so that its screens follow.
#pragma once

#include "platform/window_table.h"

#include <string>
#include <string_view>

struct CMathValue;

// OPEN(screen[;properties], x1, y1, x2, y2, resize, instance, mnemonics), or the short
// form OPEN(screen, mnemonics) / OPEN(screen, instance, mnemonics): posts the open text
// to the registered program "VIEWER" (message 1344, the text handed over), else sends it
// as request kind 3. 1 (or the viewer's reply); 0 with quality 0 for no screen text.
void BuiltinOpen(CMathValue* result, int argument_count, CMathValue** arguments);
// Posts the open text to the registered viewer program's window as message 1344, its
// long parameter a copy of the text that the receiver releases with VXFree. False, with
// the copy released here, when the post fails (the window is gone).
bool post_screen_open_text(platform::WindowHandle program, std::u16string_view text);
// The open text OPEN sends; empty when the first argument is not a non-empty text.
std::u16string screen_open_text(int argument_count, CMathValue** arguments);

// SETTAGDISPLAYUNIT("tag", unit, divisor, addend) and SETDISPLAYUNIT(origin, unit,
// divisor, addend): 0 (or the viewer's reply to kind 14 or 15); -1 too few arguments,
// -2 unknown tag or empty unit of origin, -3 a divisor of 0 with a unit.
void BuiltinSetTagDisplayUnit(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetDisplayUnit(CMathValue* result, int argument_count, CMathValue** arguments);
// SETDECIMALPOINTS(base, decimals) and RESETDECIMALPOINTSTABLE(): 0, or the viewer's reply
// to kind 19 or 20.
void BuiltinSetDecimalPoints(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinResetDecimalPointsTable(CMathValue* result, int argument_count, CMathValue** arguments);
// AUTOFORMAT(value): a text unchanged, a number with the decimals the table gives (6
// when no entry applies).
void BuiltinAutoFormat(CMathValue* result, int argument_count, CMathValue** arguments);
// GETDISPLAYHORIZONTALRESOLUTION() and GETDISPLAYVERTICALRESOLUTION(): the screen's width
// and height in pixels; -1 with quality 0 while no display provider knows them.
void BuiltinGetDisplayWidth(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetDisplayHeight(CMathValue* result, int argument_count, CMathValue** arguments);
// GETAPPHORIZONTALRESOLUTION() and GETAPPVERTICALRESOLUTION(): not carried out (0 with
// quality 0 and the trace line "<name> function: unsupported.").
void BuiltinGetAppHorizontalResolution(CMathValue* result, int argument_count,
                                       CMathValue** arguments);
void BuiltinGetAppVerticalResolution(CMathValue* result, int argument_count,
                                     CMathValue** arguments);
// SETKEYBOARDLANGUAGE(language): stores the text as [Options] KeyboardLanguage of the
// application file (a text with a line end is refused there); 0, or the reply to kind 21.
void BuiltinSetKeyboardLanguage(CMathValue* result, int argument_count, CMathValue** arguments);

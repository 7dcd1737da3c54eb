// The fixed name lists of the function catalogue.
#include "script/function_name_lists.h"

#include "platform/text.h"

#include <algorithm>
#include <cstddef>

namespace {

// Joins name lists into one, in order.
template <size_t... sizes>
constexpr std::array<std::u16string_view, (sizes + ...)>
joined(const std::array<std::u16string_view, sizes>&... parts) {
    // The result's length is the sum of the part lengths, fixed at compile time. A target declared
    // with another length does not compile, so adding a name to a part also means raising the
    // length of each list built from it.
    std::array<std::u16string_view, (sizes + ...)> all{};
    // The comma fold runs left to right, so each copy starts where the previous part ended. For
    // CeUnavailableFunctionNames the parts start at 0, 19, 47, 81 and 106.
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)),
      at += sizes),
     ...);
    return all;
}

// One source for two public lists: it is OdbcFunctionNames as a whole and also the second part of
// CeUnavailableFunctionNames, so a name added here reaches both.
constexpr std::array<std::u16string_view, 28> odbc_names = {
    u"ODBCOPEN",         u"ODBCCLOSE",       u"ODBCBINDCOL",
    u"ODBCUNBINDCOL",    u"ODBCSETFILTER",   u"ODBCSETSORT",
    u"ODBCQUERY",        u"ODBCINSERT",      u"ODBCDELETE",
    u"ODBCUPDATE",       u"ODBCMOVE",        u"ODBCMOVEFIRST",
    u"ODBCMOVELAST",     u"ODBCMOVENEXT",    u"ODBCMOVEPREV",
    u"ODBCCANAPPEND",    u"ODBCCANTRANSACT", u"ODBCCANUPDATE",
    u"ODBCISBOF",        u"ODBCISEOF",       u"ODBCISDELETED",
    u"ODBCBEGINTRANS",   u"ODBCCOMMITTRANS", u"ODBCROLLBACK",
    u"ODBCEXECUTESQL",   u"ODBCISFIELDNULL", u"ODBCISFIELDNULLABLE",
    u"ODBCSETFIELDNULL",
};

// The table-editing functions, in catalogue order (353 to 379 but IMPORTXML and
// GETAPPVERSION); both the embedded runtime and a web viewer leave them out.
constexpr std::array<std::u16string_view, 25> tags_database_names = {
    u"TAGSDBADDTAG",
    u"TAGSDBREMOVETAG",
    u"TAGSDBSETTAGPROPERTY",
    u"TAGSDBGETTAGCOUNT",
    u"TAGSDBGETFIRSTTAG",
    u"TAGSDBGETNEXTTAG",
    u"TAGSDBREMOVEALARM",
    u"TAGSDBSETALARM",
    u"TAGSDBGETALARM",
    u"TAGSDBREMOVETREND",
    u"TAGSDBSETTREND",
    u"TAGSDBGETTREND",
    u"TAGSDBBEGINEDIT",
    u"TAGSDBENDEDIT",
    u"TAGSDBADDCLASS",
    u"TAGSDBREMOVECLASS",
    u"TAGSDBADDCLASSMEMBER",
    u"TAGSDBREMOVECLASSMEMBER",
    u"TAGSDBGETTAGPROPERTY",
    u"TAGSDBGETCLASSMEMBER",
    u"TAGSDBGETFIRSTCLASS",
    u"TAGSDBGETNEXTCLASS",
    u"TAGSDBGETFIRSTCLASSMEMBER",
    u"TAGSDBGETNEXTCLASSMEMBER",
    u"TAGSDBGETCLASSMEMBERCOUNT",
};

// The length is written by hand. Too small a number fails to compile, but too large a one leaves
// empty views at the end, which would then be joined into the public list as entries.
constexpr std::array<std::u16string_view, 19> ce_unavailable_before_odbc = {
    u"ZLTGETTYPE",
    u"ZLTGETLABELUNIT",
    u"USER1",
    u"USER2",
    u"USER3",
    u"USER4",
    u"USER5",
    u"USER6",
    u"USER7",
    u"USER8",
    u"APPSENDKEYS",
    u"INFODISKFREE",
    u"BEGINCRITICALSECTION",
    u"ENDCRITICALSECTION",
    u"SETAPPPATH",
    u"DISABLEMATH",
    u"ENABLEMATH",
    u"CLEANREADQUEUE",
    u"EXITWINDOWS",
};

// ISSCREENOPEN2 and SENDKEYOBJECT stand here and again in ViewerWebExcludedFunctionsSet2, which is
// written out separately, so a change to either name has to be made in both places.
constexpr std::array<std::u16string_view, 34> ce_unavailable_between = {
    u"CLOSESPLASHWINDOW",
    u"ISVIEWERINFOCUS",
    u"GETCOMPUTERNAME",
    u"GETAPPVERTICALRESOLUTION",
    u"GETAPPHORIZONTALRESOLUTION",
    u"SETVIEWERINFOCUS",
    u"ISSCREENOPEN2",
    u"SENDKEYOBJECT",
    u"SETVIEWERPOS",
    u"DIALUPTOCE",
    u"DIALGETSERVERIP",
    u"PHONEDIALUP",
    u"PHONEHANGUP",
    u"PHONESTATUS",
    u"PHONEENABLELISTEN",
    u"PHONEDISABLELISTEN",
    u"ZLTSETCHANNELALARM",
    u"ZLTSTARTSCAN",
    u"ZLTSTOPSCAN",
    u"ZLTFORMATPCCARD",
    u"ZLTGETERRORSTRING",
    u"ZLTGETDEVICESTATUS",
    u"ZLTRESETDEVICESTATUS",
    u"ZLTCHANNELSET",
    u"ZLTMODULESET",
    u"ZLTINSTSET",
    u"PDFCREATE",
    u"ZLTINSTGET",
    u"ZLTEXPORT",
    u"QUABOGETONLINE",
    u"QUABOADDFILE",
    u"QUABOGETHST",
    u"QUABOGETAMP",
    u"SECUREVIEWERRELOAD",
};

// Kept apart from the names that follow the table-editing ones, so that the joined set has
// tags_database_names in the middle without repeating it.
constexpr std::array<std::u16string_view, 15> web_set1_before_tags_database = {
    u"WAIT",
    u"FOR",
    u"CHANGED",
    u"QXRECIPELOAD",
    u"QXRECIPESAVE",
    u"QXRECIPESELECTNEXTRECIPE",
    u"QXRECIPESELECTPREVIOUSRECIPE",
    u"QXRECIPESELECTRECIPE",
    u"QXRECIPESELECTUNIT",
    u"QXRECIPEGETMESSAGE",
    u"FILEWRITEMESSAGE",
    u"FILEREADMESSAGE",
    u"FILEWRITEFIELDS",
    u"FILEREADFIELDS",
    u"TRANSLATIONLOAD",
};

constexpr std::array<std::u16string_view, 8> web_set1_after_tags_database = {
    u"SETTIMEZONE",  u"GETTIMEZONE",  u"GETTIMEZONECOUNT", u"GETUTC",
    u"UTC2DATETIME", u"DATETIME2UTC", u"GETALARMCOUNT",    u"GETALARMINFO",
};

} // namespace

// The copy shares the string literals with odbc_names; the views stay valid for the whole run
// because literals are never freed.
const std::array<std::u16string_view, 28> OdbcFunctionNames = odbc_names;

// 19 + 28 + 34 + 25 + 1 = 107. The last name is wrapped in a one-element array because joined
// takes only arrays.
const std::array<std::u16string_view, 107> CeUnavailableFunctionNames =
    joined(ce_unavailable_before_odbc, odbc_names, ce_unavailable_between, tags_database_names,
           std::array<std::u16string_view, 1>{u"EXECUTECUSTOMCALL"});

// 15 + 25 + 8 = 48. The parts are constant expressions, so the list can be filled before any
// run-time initialisation that might search it.
const std::array<std::u16string_view, 48> ViewerWebExcludedFunctionsSet1 =
    joined(web_set1_before_tags_database, tags_database_names, web_set1_after_tags_database);

// Shares no name with the first set, so a caller that wants both exclusions has to search both
// lists.
const std::array<std::u16string_view, 20> ViewerWebExcludedFunctionsSet2 = {
    u"OPEN",
    u"OPENPREVIOUS",
    u"CLOSE",
    u"XGET",
    u"XSET",
    u"XRUN",
    u"PRINTWINDOW",
    u"VIEWERPOSTMESSAGE",
    u"ISSCREENOPEN",
    u"ISSCREENOPEN2",
    u"POSTKEY",
    u"SENDKEYOBJECT",
    u"PRINTSETUP",
    u"ISAPPCHANGEDONSERVER",
    u"RELOADAPPFROMSERVER",
    u"RUNGLOBALPROCEDUREONSERVER",
    u"GETSCRINFO",
    u"SHOWINPLACEINPUT",
    u"SHOWMESSAGEBOX",
    u"EXECUTECUSTOMCALL",
};

// The span lets one function serve lists of 20, 28, 48 and 107 names. Each call walks the list
// until the first match, so a name that is absent costs a comparison with every entry; an empty
// list gives false.
bool list_holds(std::span<const std::u16string_view> list, std::u16string_view name) {
    for (std::u16string_view entry : list) {
        if (platform::equal_ignoring_case(entry, name))
            return true;
    }
    return false;
}

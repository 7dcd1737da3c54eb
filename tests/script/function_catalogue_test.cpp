// Tests of the function catalogue and its exports: every number with its name and
// argument count against the published list, lookup ignoring case, the fixed name lists,
// the cut copies of MTGetFunction, the blocks of MTGetFunctionBlock2 and the web
// viewer's usages with [Compatibility] EnforvoDarierWeb off and on.
#include "exports/mt.h"
#include "foundation/voxtane_app.h"
#include "script/function_name_lists.h"
#include "script/script_runtime.h"

#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using test_support::ProductFolder;
using test_support::to_utf8;

// The catalogue as published: "number NAME count" entries, ten numbers to a line,
// "any" for 65535 and "var" for -1.
const char16_t* const published_catalogue[] = {
    u"0 IF any, 1 TRUE 1, 2 FALSE 1, 3 ABS 1, 4 MOD 2, 5 SQRT 1, 6 ROUND 1, 7 TRUNC 1, 8 DIV 2, 9 "
    u"AVG any.",
    u"10 MIN any, 11 MAX any, 12 RAND 0, 13 PI 0, 14 TAN 1, 15 COT 1, 16 SIN 1, 17 COS 1, 18 ATAN "
    u"1, 19 ASIN 1.",
    u"20 ACOS 1, 21 LOG10 1, 22 EXP 1, 23 LOG 1, 24 POW 2, 25 STR 1, 26 NUM 1, 27 RECIPE 1, 28 "
    u"REPORT var, 29 PRINT var.",
    u"30 TRACE 1, 31 EXT 1, 32 LOGON any, 33 OPEN var, 34 CLOSE var, 35 PLAY var, 36 NCOPY 3, 37 "
    u"WINEXEC var, 38 GETCLOCK var, 39 DATETIME2CLOCK var.",
    u"40 CLOCKGETDATE var, 41 CLOCKGETTIME var, 42 CLOCKGETDAYOFWEEK var, 43 FORMAT var, 44 "
    u"SHUTDOWN 0, 45 LOGOFF 0, 46 PRINTWINDOW var, 47 ZLTGETTYPE var, 48 ZLTGETLABELUNIT 4, 49 "
    u"USER1 any.",
    u"50 USER2 any, 51 USER3 any, 52 USER4 any, 53 USER5 any, 54 USER6 any, 55 USER7 any, 56 USER8 "
    u"any, 57 HOUR2CLOCK 1, 58 SETSYSTEMDATE 1, 59 SETSYSTEMTIME 1.",
    u"60 ASC2STR any, 61 STRSTR 2, 62 STRLEN 1, 63 STRUPPER 1, 64 STRLOWER 1, 65 STRLEFT 2, 66 "
    u"STRRIGHT 2, 67 STRTRIM var, 68 APPISRUNNING var, 69 APPPOSTMESSAGE any.",
    u"70 VIEWERPOSTMESSAGE any, 71 APPACTIVATE var, 72 APPSENDKEYS var, 73 ISSCREENOPEN var, 74 "
    u"FILECOPY var, 75 FILEDELETE 1, 76 FILERENAME 2, 77 FINDFILE var, 78 INFODISKFREE 1, 79 "
    u"INFOAPPDIR 0.",
    u"80 INFORESOURCES 1, 81 VOXTANEVERSION 0, 82 INFOAPPHSTDIR 0, 83 INFOAPPALRDIR 0, 84 WAIT 1, "
    u"85 DBVERSION 0, 86 BEGINCRITICALSECTION 0, 87 ENDCRITICALSECTION 0, 88 STRSTRPOS 2, 89 "
    u"SETAPPPATH 1.",
    u"90 FORCETAGCHANGE 2, 91 GETTICKCOUNT 0, 92 FILELENGTH 1, 93 NOINPUTTIME var, 94 CREATEUSER "
    u"var, 95 REMOVEUSER 1, 96 SETTRANSLATIONFILE var, 99 DISABLEMATH 0.",
    u"100 ENABLEMATH 0, 101 RDFILEN var, 102 CLEANREADQUEUE 0, 103 STR2ASC 1, 104 EXITWINDOWS 1, "
    u"105 GETOS 0, 106 MATH 1, 107 PRODUCTVERSION 0, 108 STRRCHR 2, 109 GETPELAGRIMPATH 0.",
    u"110 ODBCOPEN 6, 111 ODBCCLOSE 1, 112 ODBCBINDCOL 4, 113 ODBCUNBINDCOL 2, 114 ODBCSETFILTER "
    u"2, 115 ODBCSETSORT 2, 116 ODBCQUERY 1, 117 ODBCINSERT 1, 118 ODBCDELETE 1, 119 ODBCUPDATE 1.",
    u"120 ODBCMOVE 2, 121 ODBCMOVEFIRST 1, 122 ODBCMOVELAST 1, 123 ODBCMOVENEXT 1, 124 "
    u"ODBCMOVEPREV 1, 125 ODBCCANAPPEND 1, 126 ODBCCANTRANSACT 1, 127 ODBCCANUPDATE 1, 128 "
    u"ODBCISBOF 1, 129 ODBCISEOF 1.",
    u"130 ODBCISDELETED 1, 131 ODBCBEGINTRANS 1, 132 ODBCCOMMITTRANS 1, 133 ODBCROLLBACK 1, 134 "
    u"ODBCEXECUTESQL 2, 135 ODBCISFIELDNULL 2, 136 ODBCISFIELDNULLABLE 2, 137 ODBCSETFIELDNULL 3, "
    u"138 CLOSESPLASHWINDOW 0, 139 ISVIEWERINFOCUS 0.",
    u"140 SETBIT 2, 141 RESETBIT 2, 142 GETBIT 2, 143 VALUETOCHAR 2, 144 CHARTOVALUE 2, 145 "
    u"VALUEWTOCHAR var, 146 CHARTOVALUEW var, 147 SETAPPHSTPATH 1, 148 SETAPPALARMPATH 1, 149 "
    u"SETDATEFORMAT 2.",
    u"150 GETCOMPUTERNAME 0, 151 GETAPPHORIZONTALRESOLUTION 0, 152 GETAPPVERTICALRESOLUTION 0, 153 "
    u"GETPRIVATEPROFILESTRING 4, 154 SETVIEWERINFOCUS 0, 155 XGET var, 156 XSET var, 157 XRUN var, "
    u"158 ISSCREENOPEN2 1.",
    u"160 SWAP16 1, 161 SWAP32 1, 162 GETPRODUCTPATH 0, 163 POSTKEY 3, 164 STARTTASK 1, 165 "
    u"ISTASKRUNNING 1, 166 ENDTASK 1, 167 GETFILETIME 2, 168 GETFILEATTRIBUTES 1, 169 FORCEPLC "
    u"var.",
    u"170 SENDKEYOBJECT var, 171 GETLINE var, 172 SETVIEWERPOS var, 173 CNFEMAIL var, 174 "
    u"SENDEMAIL 3, 175 GETCOMPUTERIP 0, 176 SENDEMAILEXT var, 177 GETSTATUSSENDEMAILEXT var, 178 "
    u"KEYPAD var.",
    u"180 DIALUP var, 181 DIALSTATUS var, 182 DIALERROR var, 183 HANGUP 2, 184 FINDMODEM 1, 185 "
    u"DIALUPTOCE var, 186 FINDPATH 1, 187 DELETEOLDERFILES 3, 188 ISACTIVEXREG 2, 189 HST2TXT var.",
    u"190 HST2TXTISRUNNING 0, 191 FINDALLDEVICES 1, 192 DIALGETCLIENTIP var, 193 DIALGETSERVERIP "
    u"var, 194 GETIPALL var, 195 PHONEDIALUP var, 196 PHONEHANGUP var, 197 PHONESTATUS var, 198 "
    u"PHONEENABLELISTEN var, 199 PHONEDISABLELISTEN var.",
    u"200 GETMEMORYCE var, 201 GETFREEMEMORYCE var, 202 SETWEBCONFIG var, 203 PRINTSETUP 0, 204 "
    u"ZLTSETCHANNELALARM 6, 205 ZLTSTARTSCAN 1, 206 ZLTSTOPSCAN 1, 207 ZLTFORMATPCCARD 1, 208 "
    u"ZLTGETERRORSTRING 1, 209 SAVEALARMFILE var.",
    u"210 BLOCKUSER 1, 211 UNBLOCKUSER 1, 212 GETUSERSTATE 1, 213 SENDEVENT var, 214 SETPASSWORD "
    u"var, 215 STRTRIMALL var, 216 ZLTGETDEVICESTATUS 1, 217 ZLTRESETDEVICESTATUS 1, 218 FILEWRITE "
    u"var, 219 WINEXECISRUNNING var.",
    u"220 SETKEYBOARDLANGUAGE 1, 221 STRGETELEMENT 3, 222 STRSETELEMENT 4, 223 OPENPREVIOUS var, "
    u"224 CNFFTP var, 225 FTPGET var, 226 FTPPUT var, 227 FTPSTATUS var, 228 GETSERVERHOSTNAME 0, "
    u"229 GETUSERNAMES var.",
    u"230 GETAPPPATH 0, 231 CLASSMEMBERSTOSTRVECTOR var, 232 GETNETMACID var, 233 DIRCREATE var, "
    u"234 DIRDELETE var, 235 DIRRENAME 3, 236 DIRLENGTH 1, 237 SYNCALARM var, 238 SYNCALARMSTATUS "
    u"0, 239 SYNCEVENT var.",
    u"240 SYNCEVENTSTATUS 0, 241 SYNCTREND var, 242 SYNCTRENDSTATUS 1, 243 GETSCRINFO var, 244 "
    u"RUNVBSCRIPT var, 245 RGBCOLOR 3, 246 RGBCOMPONENT 2, 247 ADOTRANSFERLOAD 8, 248 "
    u"ADOTRANSFERUPDATE 11, 249 ADOGETDATA var.",
    u"250 ADOSETDATA var, 251 TOGGLE 1, 252 ADODELETE 6, 253 ADOINSERT 7, 254 GETBATTERYLEVEL var, "
    u"255 GETBATTERYSTATUS var, 256 WEBGETFILE 2, 257 GETUSERPWDAGING 1, 258 GETHSTINFO 2, 259 "
    u"EXECUTEALARMACK var.",
    u"260 SETREGVALUE 5, 261 GETREGVALUE 3, 262 GETREGVALUETYPE 3, 263 REGSAVECE 0, 264 "
    u"WRITEPRIVATEPROFILESTRING 4, 265 SNMPGET 4, 266 ZLTCHANNELSET 5, 267 ZLTMODULESET 4, 268 "
    u"ZLTINSTSET 3, 269 CHECKESIGN var.",
    u"270 PDFCREATE var, 271 GETCURSORX 0, 272 GETCURSORY 0, 273 ZLTINSTGET 2, 274 DBCURSOROPEN "
    u"var, 275 DBCURSOROPENSQL var, 276 DBCURSORCLOSE var, 277 DBCURSORNEXT var, 278 "
    u"DBCURSORPREVIOUS var, 279 DBCURSORMOVETO var.",
    u"280 DBCURSORCURRENTROW var, 281 DBCURSORROWCOUNT var, 282 DBCURSORGETVALUE var, 283 "
    u"DBEXECUTE var, 284 DBSELECT var, 285 DBINSERT var, 286 DBUPDATE var, 287 DBDELETE var, 288 "
    u"SETTAGVALUE 2, 289 GETTAGVALUE var.",
    u"290 DBCURSORCOLUMNCOUNT var, 291 DBCURSORCOLUMNINFO var, 292 ZLTEXPORT 4, 293 STRCOMPARE 2, "
    u"294 STRCOMPARENOCASE 2, 295 STRFROMINT 2, 296 STRFROMREAL 3, 297 SETTAGDISPLAYUNIT 4, 298 "
    u"SETDISPLAYUNIT 4, 299 STRFROMTIME 2.",
    u"300 GETDISPLAYHORIZONTALRESOLUTION 0, 301 GETDISPLAYVERTICALRESOLUTION 0, 302 "
    u"ISAPPCHANGEDONSERVER var, 303 RELOADAPPFROMSERVER 0, 304 RUNGLOBALPROCEDUREONSERVER var, 305 "
    u"SETDECIMALPOINTS 2, 306 RESETDECIMALPOINTSTABLE 0, 307 AUTOFORMAT 1, 308 QUABOGETONLINE 2, "
    u"309 QUABOADDFILE 3.",
    u"310 QUABOGETHST 3, 311 QUABOGETCOUNT 1, 312 QUABOGETSAMPLESCOUNT 2, 313 QUABOGETAMP 3, 314 "
    u"QUABOGETXSPEED 3, 315 QUABOGETRPM 2, 316 QUABOGETTS 2, 317 QUABOGETX0 2, 318 QUABOGETDELTAX "
    u"2, 319 RUNGLOBALPROCEDUREONTRIGGER 2.",
    u"320 RUNGLOBALPROCEDUREONTRUE 2, 321 RUNGLOBALPROCEDUREONFALSE 2, 322 SNMPSET var, 323 "
    u"SECUREVIEWERRELOAD 1, 324 QXRECIPELOAD 3, 325 QXRECIPESAVE 3, 326 QXRECIPESELECTNEXTRECIPE "
    u"3, 327 QXRECIPESELECTPREVIOUSRECIPE 3, 328 QXRECIPESELECTRECIPE 3, 329 QXRECIPESELECTUNIT 3.",
    u"330 QXRECIPEGETMESSAGE 3, 331 FILEWRITEMESSAGE 4, 332 FILEREADMESSAGE 4, 333 FILEWRITEFIELDS "
    u"4, 334 FILEREADFIELDS 4, 335 LOOKUPLOAD 4, 336 LOOKUPGET 1, 337 LOOKUPCONTAINS 1, 338 "
    u"SHOWINPLACEINPUT var, 339 QXRECIPEDELETE 2.",
    u"340 SHOWMESSAGEBOX var, 341 GETUSERFULLNAME 2, 342 EXPORTSECURITYSYSTEM var, 343 "
    u"IMPORTSECURITYSYSTEM var, 344 CHECKSECURITYLEVEL var, 345 SETLANGUAGE 1, 346 "
    u"SETLANGUAGESYNCVIEWERINTERNALUSE 1, 347 SAVESCREENSHOT var, 348 RUNGLOBALPROCEDUREASYNC var, "
    u"349 RUNGLOBALPROCEDUREASYNCGETSTATUS var.",
    u"350 GETSECURITYSYSTEMSTATUS var, 351 GETPERFORMANCEMETRIC var, 352 TRANSLATIONLOAD 2, 353 "
    u"TAGSDBADDTAG var, 354 TAGSDBREMOVETAG var, 355 TAGSDBSETTAGPROPERTY var, 356 IMPORTXML var, "
    u"357 GETAPPVERSION 0, 358 TAGSDBGETTAGCOUNT var, 359 TAGSDBGETFIRSTTAG var.",
    u"360 TAGSDBGETNEXTTAG var, 361 TAGSDBREMOVEALARM var, 362 TAGSDBSETALARM var, 363 "
    u"TAGSDBGETALARM var, 364 TAGSDBREMOVETREND var, 365 TAGSDBSETTREND var, 366 TAGSDBGETTREND "
    u"var, 367 TAGSDBBEGINEDIT var, 368 TAGSDBENDEDIT var, 369 TAGSDBADDCLASS var.",
    u"370 TAGSDBREMOVECLASS var, 371 TAGSDBADDCLASSMEMBER var, 372 TAGSDBREMOVECLASSMEMBER var, "
    u"373 TAGSDBGETTAGPROPERTY var, 374 TAGSDBGETCLASSMEMBER var, 375 TAGSDBGETFIRSTCLASS var, 376 "
    u"TAGSDBGETNEXTCLASS var, 377 TAGSDBGETFIRSTCLASSMEMBER var, 378 TAGSDBGETNEXTCLASSMEMBER var, "
    u"379 TAGSDBGETCLASSMEMBERCOUNT var.",
    u"381 EXECUTECUSTOMCALL var, 382 SETTIMEZONE var, 383 GETTIMEZONE var, 384 GETTIMEZONECOUNT 0, "
    u"385 GETUTC 0, 386 UTC2DATETIME var, 387 DATETIME2UTC var, 388 GETALARMCOUNT 0, 389 "
    u"GETALARMINFO 2.",
    u"390 TRANSLATIONLOOKUPLOAD 2, 391 TRANSLATIONLOOKUPGET 2, 392 TRANSLATIONLOOKUPCLOSE 1, 393 "
    u"GETLASTESIGNUSER 0.",
};

// What the published list says about one number. A count of 65535 or -1 stands for a variable
// number of arguments; other values are exact.
struct PublishedEntry {
    std::u16string name;
    int32_t count = 0;
};

// Turns the list above into a map by function number. Numbers that the list leaves out get no
// entry, which is how the tests recognise skipped numbers.
std::map<int, PublishedEntry> parse_published() {
    std::map<int, PublishedEntry> entries;
    for (std::u16string_view line : published_catalogue) {
        // The full stop closes a whole line, so it has to go before the split; otherwise the last
        // count would read "any." and match neither word.
        if (!line.empty() && line.back() == u'.')
            line.remove_suffix(1);
        while (!line.empty()) {
            // On the last item of a line no separator is found. The npos length then takes the
            // rest of the line, and line becomes empty, which ends the loop.
            const size_t comma = line.find(u", ");
            std::u16string_view item = line.substr(0, comma);
            line =
                comma == std::u16string_view::npos ? std::u16string_view() : line.substr(comma + 2);
            // The number ends at the first blank and the count starts after the last one, the name
            // being what lies between. For "62 STRLEN 1" the blanks are at 2 and 9, so the name is
            // the 6 characters from position 3.
            const size_t first_blank = item.find(u' ');
            const size_t last_blank = item.rfind(u' ');
            const std::string number = to_utf8(item.substr(0, first_blank));
            const std::u16string_view count = item.substr(last_blank + 1);
            PublishedEntry entry;
            entry.name = std::u16string(item.substr(first_blank + 1, last_blank - first_blank - 1));
            // Anything but the two words must be a plain decimal number; std::stoi throws on other
            // text, so a mistyped entry fails the test instead of passing as 0.
            entry.count = count == u"any"   ? 65535
                          : count == u"var" ? -1
                                            : std::stoi(to_utf8(count));
            // A number listed twice would overwrite its first entry and leave the map one short,
            // which the size check in the first test catches.
            entries[std::stoi(number)] = entry;
        }
    }
    return entries;
}

// Reads up to the terminating zero, so the buffer must have been terminated by the call under
// test. The result is narrow text that gtest can print and compare.
std::string text(const char16_t* buffer) {
    return to_utf8(buffer);
}

// The web flag lives in the application object that all tests share, so the fixture saves the
// start-up options and puts them back. Tests may therefore change the flag freely and in any
// order.
class FunctionCatalogueTest : public ::testing::Test {
protected:
    // The options are saved before the test body can touch the flag. The catalogue is built here
    // because these tests do not go through start-up.
    void SetUp() override {
        saved_options = GetVoxtaneApp().m_startupOptions;
        BuildFunctionCatalogue();
    }
    void TearDown() override { GetVoxtaneApp().m_startupOptions = saved_options; }
    // Sets the flag directly in the shared options, without an application file. The startup test
    // covers the path from the file.
    static void set_web_flag(int value) {
        GetVoxtaneApp().m_startupOptions.EnforvoDarierWeb = value;
    }

    CStartupOptions saved_options;
};

TEST_F(FunctionCatalogueTest, EveryNumberHasThePublishedNameAndCount) {
    const std::map<int, PublishedEntry> published = parse_published();
    // The numbers run from 0 to 393, and 97, 98, 159, 179 and 380 are left out: 394 - 5 = 389.
    // This checks the parser before its result is used to judge the catalogue.
    ASSERT_EQ(published.size(), 389u);
    // The count is one past the highest number and includes the skipped ones, so a caller can use
    // it as the end of a loop but must expect calls to fail within it.
    ASSERT_EQ(MTGetFunctionCount(), 394);
    const FunctionCatalogue& catalogue = ScriptRuntime().m_catalogue;
    for (int number = 0; number < 394; ++number) {
        char16_t name[64];
        // Starts with text in it, so that the check for an empty string below shows that the call
        // really cleared the buffer.
        char16_t second[8] = u"x";
        // The published map decides which branch a number takes, so the catalogue is judged
        // against the list and not against its own idea of what exists.
        const auto entry = published.find(number);
        if (entry == published.end()) {
            EXPECT_EQ(MTGetFunction(number, name, 64, second, 8), 0)
                << number << " is skipped and has no function";
            EXPECT_EQ(text(name), "") << number;
            EXPECT_TRUE(catalogue.name(number).empty()) << number;
            // Zero arguments would suit many functions, so a refusal here comes from the missing
            // function and not from a wrong count.
            EXPECT_FALSE(catalogue.executor_admits(number, 0)) << number;
            EXPECT_FALSE(catalogue.compiler_admits(number, 0)) << number;
            continue;
        }
        // Asserted because the name buffer is read next and holds nothing meaningful if the call
        // failed.
        ASSERT_EQ(MTGetFunction(number, name, 64, second, 8), 1) << number;
        EXPECT_EQ(text(name), to_utf8(entry->second.name)) << number;
        EXPECT_EQ(text(second), "") << number << ": the second buffer is only cleared";
        EXPECT_EQ(catalogue.argument_count(number), entry->second.count)
            << to_utf8(entry->second.name);
        // The published name is looked up again and must lead back to the same number. If two
        // numbers shared a name, one of them would fail here.
        int found = -1;
        EXPECT_EQ(MTIsFunctionName(entry->second.name.c_str(), &found), 1)
            << to_utf8(entry->second.name);
        EXPECT_EQ(found, number) << to_utf8(entry->second.name);
    }
}

TEST_F(FunctionCatalogueTest, NamesAreFoundIgnoringCase) {
    struct LookupCase {
        const char16_t* name;
        int result;
        int number; // what the out number holds afterwards (it starts at -7)
    };
    // The out number stays at -7 on a miss, so a failed lookup does not write to it. IF is number
    // 0, which means that success has to be read from the result and not from the number. The
    // trailing blank in "STRLEN " is not trimmed, and the operator words FOR and CHANGED are not
    // functions.
    const LookupCase cases[] = {
        {u"strlen", 1, 62},
        {u"StrLen", 1, 62},
        {u"STRLEN", 1, 62},
        {u"StrLen2", 0, -7},
        {u"", 0, -7},
        {u"if", 1, 0},
        {u"getLastESignUser", 1, 393},
        {u"FOR", 0, -7},
        {u"CHANGED", 0, -7},
        {u"STRLEN ", 0, -7},
    };
    for (const LookupCase& c : cases) {
        int number = -7;
        EXPECT_EQ(MTIsFunctionName(c.name, &number), c.result) << to_utf8(c.name);
        EXPECT_EQ(number, c.number) << to_utf8(c.name);
    }
    EXPECT_EQ(MTIsFunctionName(u"abs", nullptr), 1) << "the out number may be null";
    EXPECT_EQ(MTIsFunctionName(nullptr, nullptr), 0);
    int number = 0;
    // The same lookup through the catalogue object, which reports success as a bool and takes the
    // number by reference.
    EXPECT_TRUE(ScriptRuntime().m_catalogue.find(u"sqrt", number));
    EXPECT_EQ(number, 5);
}

TEST_F(FunctionCatalogueTest, GetFunctionCutsToTheBufferAndClearsOnFailure) {
    char16_t name[24];
    char16_t second[16];
    // Filled with a visible character and no terminator, so that a clear, a cut or a write past
    // the end can be told apart from leftovers.
    std::fill(std::begin(name), std::end(name), u'#');
    std::fill(std::begin(second), std::end(second), u'#');
    EXPECT_EQ(MTGetFunction(393, name, 24, second, 16), 1);
    EXPECT_EQ(text(name), "GETLASTESIGNUSER");
    EXPECT_EQ(text(second), "");

    // The size passed to the call is kept well below the real 24 characters of the buffer, so that
    // the character just past it can be inspected.
    struct CutCase {
        int number;
        int size;
        int result;
        const char* name;
    };
    // The size includes the terminator: STRLEN needs 7, and with 5 it is cut to "STRL".
    // GETLASTESIGNUSER has 16 characters, so 16 loses the last one. A cut still returns 1, even at
    // size 1 where the name becomes empty; 0 is returned for numbers without a function, such as
    // 97 or 394.
    const CutCase cases[] = {
        {62, 5, 1, "STRL"},
        {62, 7, 1, "STRLEN"},
        {62, 1, 1, ""},
        {394, 16, 0, ""},
        {393, 16, 1, "GETLASTESIGNUSE"},
        {-1, 16, 0, ""},
        {97, 16, 0, ""},
        {0, 2, 1, "I"},
    };
    for (const CutCase& c : cases) {
        // Refilled for each case, because the previous call left a terminator and part of a name
        // behind.
        std::fill(std::begin(name), std::end(name), u'#');
        std::fill(std::begin(second), std::end(second), u'#');
        EXPECT_EQ(MTGetFunction(c.number, name, c.size, second, 16), c.result) << c.number;
        EXPECT_EQ(text(name), c.name) << c.number << " into " << c.size;
        // The largest size in the table is 16, so this index stays inside the 24 characters.
        EXPECT_EQ(name[c.size], u'#') << c.number << ": nothing past the buffer";
        EXPECT_EQ(text(second), "") << c.number;
    }
    // A buffer of no size is not touched.
    std::fill(std::begin(name), std::end(name), u'#');
    // The number exists, so the result is still 1 although no name can be delivered. The second
    // buffer may be null when its size is 0.
    EXPECT_EQ(MTGetFunction(62, name, 0, nullptr, 0), 1);
    EXPECT_EQ(name[0], u'#');
}

TEST_F(FunctionCatalogueTest, FixedListsHoldThePublishedNames) {
    // These are the numbers 110 to 137 in catalogue order, 28 names without a gap.
    const std::vector<std::u16string_view> odbc = {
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
    // The order is part of what is compared and does not follow the numbers throughout:
    // GETAPPVERTICALRESOLUTION, 152, stands before GETAPPHORIZONTALRESOLUTION, 151. Sorting this
    // list would break the test. All the ODBC names appear in it as well.
    const std::vector<std::u16string_view> ce = {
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
        u"ODBCOPEN",
        u"ODBCCLOSE",
        u"ODBCBINDCOL",
        u"ODBCUNBINDCOL",
        u"ODBCSETFILTER",
        u"ODBCSETSORT",
        u"ODBCQUERY",
        u"ODBCINSERT",
        u"ODBCDELETE",
        u"ODBCUPDATE",
        u"ODBCMOVE",
        u"ODBCMOVEFIRST",
        u"ODBCMOVELAST",
        u"ODBCMOVENEXT",
        u"ODBCMOVEPREV",
        u"ODBCCANAPPEND",
        u"ODBCCANTRANSACT",
        u"ODBCCANUPDATE",
        u"ODBCISBOF",
        u"ODBCISEOF",
        u"ODBCISDELETED",
        u"ODBCBEGINTRANS",
        u"ODBCCOMMITTRANS",
        u"ODBCROLLBACK",
        u"ODBCEXECUTESQL",
        u"ODBCISFIELDNULL",
        u"ODBCISFIELDNULLABLE",
        u"ODBCSETFIELDNULL",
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
        u"EXECUTECUSTOMCALL",
    };
    // The first set shares no name with the second, so the usage tests below can tell which set a
    // usage excludes. FOR and CHANGED are here although they are operator words, because exclusion
    // goes by the name and needs no function number.
    const std::vector<std::u16string_view> web1 = {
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
        u"SETTIMEZONE",
        u"GETTIMEZONE",
        u"GETTIMEZONECOUNT",
        u"GETUTC",
        u"UTC2DATETIME",
        u"DATETIME2UTC",
        u"GETALARMCOUNT",
        u"GETALARMINFO",
    };
    // EXECUTECUSTOMCALL is in this set and also in the CE list, which makes it useful below: its
    // CE flag is 0 even where a usage still lists it.
    const std::vector<std::u16string_view> web2 = {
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
    // Copied into vectors so that one comparison covers length, order and content, and a failure
    // prints both lists.
    EXPECT_EQ(std::vector<std::u16string_view>(OdbcFunctionNames.begin(), OdbcFunctionNames.end()),
              odbc);
    EXPECT_EQ(std::vector<std::u16string_view>(CeUnavailableFunctionNames.begin(),
                                               CeUnavailableFunctionNames.end()),
              ce);
    EXPECT_EQ(std::vector<std::u16string_view>(ViewerWebExcludedFunctionsSet1.begin(),
                                               ViewerWebExcludedFunctionsSet1.end()),
              web1);
    EXPECT_EQ(std::vector<std::u16string_view>(ViewerWebExcludedFunctionsSet2.begin(),
                                               ViewerWebExcludedFunctionsSet2.end()),
              web2);
    // Every listed name is a catalogue name, but for the operator words FOR and CHANGED.
    for (const auto* list : {&odbc, &ce, &web1, &web2}) {
        for (std::u16string_view name : *list) {
            // Both words are in the first web set and would fail the lookup, as the test of names
            // ignoring case shows.
            if (name == u"FOR" || name == u"CHANGED")
                continue;
            // A string_view need not be terminated, and the export takes a terminated string,
            // hence the temporary copy.
            EXPECT_EQ(MTIsFunctionName(std::u16string(name).c_str(), nullptr), 1) << to_utf8(name);
        }
    }
}

TEST_F(FunctionCatalogueTest, ListTestsIgnoreCase) {
    // The function under test is a column of the table, so the two exports, which give opposite
    // answers for a listed name, run through the same loop.
    struct ListCase {
        int (*test)(const char16_t*);
        const char* test_name;
        const char16_t* name;
        int expected;
    };
    // The ODBC test returns 1 for a name in its list, the CE test returns 0 for one in its list. A
    // null name counts as not listed in both, which gives 0 for ODBC and 1 for CE. "ODBC" and
    // "ODBCX" fail because whole names are compared, not the prefix.
    const ListCase cases[] = {
        {MTIsODBCFunction, "ODBC", u"odbcopen", 1},
        {MTIsODBCFunction, "ODBC", u"OdbcSetFieldNull", 1},
        {MTIsODBCFunction, "ODBC", u"ODBC", 0},
        {MTIsODBCFunction, "ODBC", u"ODBCX", 0},
        {MTIsODBCFunction, "ODBC", u"", 0},
        {MTIsODBCFunction, "ODBC", nullptr, 0},
        {MTIsFunctionEnabledForCE, "CE", u"zltstartscan", 0},
        {MTIsFunctionEnabledForCE, "CE", u"STRLEN", 1},
        {MTIsFunctionEnabledForCE, "CE", u"odbcclose", 0},
        {MTIsFunctionEnabledForCE, "CE", u"TagsDbGetNextClassMember", 0},
        {MTIsFunctionEnabledForCE, "CE", u"IMPORTXML", 1},
        {MTIsFunctionEnabledForCE, "CE", u"GETAPPVERSION", 1},
        {MTIsFunctionEnabledForCE, "CE", u"ExecuteCustomCall", 0},
        {MTIsFunctionEnabledForCE, "CE", nullptr, 1},
    };
    for (const ListCase& c : cases) {
        // The null name is a real case, so the message must not convert it.
        EXPECT_EQ(c.test(c.name), c.expected)
            << c.test_name << " " << (c.name != nullptr ? to_utf8(c.name) : "(null)");
    }
}

TEST_F(FunctionCatalogueTest, UsagesExcludeTheWebSetsOnlyWhileTheFlagIsOn) {
    // With the flag off every name is enabled for every usage.
    set_web_flag(0);
    // Names from both sets, an operator word and an ordinary function, so that neither set has an
    // effect while the flag is off.
    for (const char16_t* name : {u"OPEN", u"getutc", u"EXECUTECUSTOMCALL", u"FOR", u"ABS"}) {
        // Runs one step past the usages 0 to 8 on both sides, so unknown usages are covered as
        // well.
        for (int usage = -1; usage <= 9; ++usage)
            EXPECT_EQ(MTIsFunctionEnabledHere(name, usage), 1) << to_utf8(name) << " " << usage;
    }

    set_web_flag(1);
    struct UsageCase {
        const char16_t* name;
        const char* enabled; // usages 0 to 8, "1" enabled, "0" excluded
    };
    // Set 1 is excluded for usages 1, 3, 6 and 7, and set 2 for 2, 3, 4 and 5. Usage 3 therefore
    // excludes both sets, while 0 and 8 exclude neither. OPENX shows that a listed name does not
    // match as a prefix.
    const UsageCase cases[] = {
        {u"OPEN", "110000111"},              // set 2
        {u"getutc", "101011001"},            // set 1
        {u"ExecuteCustomCall", "110000111"}, // set 2
        {u"for", "101011001"},               // set 1 holds the operator word
        {u"ABS", "111111111"},               // neither
        {u"OPENX", "111111111"},
    };
    for (const UsageCase& c : cases) {
        for (int usage = 0; usage <= 8; ++usage) {
            // The character at the position of the usage is the expected result; subtracting '0'
            // turns it into the number 0 or 1.
            EXPECT_EQ(MTIsFunctionEnabledHere(c.name, usage), c.enabled[usage] - '0')
                << to_utf8(c.name) << " usage " << usage;
        }
    }
    // The flag is still on here and OPEN is in set 2, so the answer comes from the usage and not
    // from the flag.
    EXPECT_EQ(MTIsFunctionEnabledHere(u"OPEN", -1), 1) << "a negative usage excludes nothing";
    EXPECT_EQ(MTIsFunctionEnabledHere(nullptr, 3), 1);
}

// Rows of a block call, read back as texts.
struct Block {
    // The capacity of the arrays below. A caller must not ask for more than 8 rows of the full
    // name size, since the export is told the row size and the maximum but not the size of the
    // arrays.
    static constexpr int rows = 8;
    static constexpr int name_size = 40;
    static constexpr int second_size = 4;
    // One flat array in which a row starts at its index times the row size given to the call. With
    // smaller rows they lie closer together, so reading must use the same size as filling.
    char16_t names[rows * name_size];
    char16_t seconds[rows * second_size];
    int flags[rows];
    // A call cannot report -9 rows, so this value still standing afterwards means that the count
    // was not written.
    int count = -9;

    // Marks every character and flag before a call, so that untouched rows can be recognised. The
    // marks contain no terminator, so reading a name relies on the one written by the call.
    Block() {
        std::fill(std::begin(names), std::end(names), u'#');
        std::fill(std::begin(seconds), std::end(seconds), u'#');
        std::fill(std::begin(flags), std::end(flags), -9);
    }
    // Passes this object's buffers to the export. Only the size of the name rows can be varied;
    // the second buffer keeps its 4 characters per row.
    void fill(int first, int maximum, int usage, int size = name_size) {
        MTGetFunctionBlock2(first, maximum, names, size, seconds, second_size, flags, &count,
                            usage);
    }
    // "NAME:flag" for each filled row.
    std::vector<std::string> filled(int size = name_size) const {
        // Trusts count for the number of rows, so a count still at -9 gives an empty list. Tests
        // that expect no rows therefore have to check the count itself too.
        std::vector<std::string> out;
        for (int row = 0; row < count; ++row) {
            out.push_back(to_utf8(&names[row * size]) + ":" + std::to_string(flags[row]));
            // The second text of a filled row is expected to be empty; starting from '#', this
            // shows that the call terminated it.
            EXPECT_EQ(seconds[row * second_size], u'\0') << "row " << row;
        }
        return out;
    }
};

TEST_F(FunctionCatalogueTest, BlocksFillRowsOfTheEnabledNames) {
    using Rows = std::vector<std::string>;
    // The expected rows are written as "NAME:flag", where the flag is 0 for a name in the CE list
    // and does not depend on the web flag or the usage.
    struct BlockCase {
        const char* label;
        int web_flag;
        int first;
        int maximum;
        int usage;
        Rows rows;
    };
    // The maximum counts rows filled, not numbers passed over. From 95 with a maximum of 4 the
    // rows are 95, 96, 99 and 100, because 97 and 98 have no function. Excluded names are passed
    // over in the same way: usage 2 from 33 drops OPEN and CLOSE and goes on to 35, 36 and 37.
    // From -5 with a maximum of 2 the result is 0 and 1, so numbers below 0 use up nothing.
    const BlockCase cases[] = {
        {"from 0, max 5", 0, 0, 5, 0, {"IF:1", "TRUE:1", "FALSE:1", "ABS:1", "MOD:1"}},
        {"max 0", 0, 0, 0, 0, {}},
        {"max below 0", 0, 0, -3, 0, {}},
        {"over the skipped numbers",
         0,
         95,
         4,
         0,
         {"REMOVEUSER:1", "SETTRANSLATIONFILE:1", "DISABLEMATH:0", "ENABLEMATH:0"}},
        {"the CE flags", 0, 46, 3, 0, {"PRINTWINDOW:1", "ZLTGETTYPE:0", "ZLTGETLABELUNIT:0"}},
        {"to the end of the list",
         0,
         391,
         5,
         0,
         {"TRANSLATIONLOOKUPGET:1", "TRANSLATIONLOOKUPCLOSE:1", "GETLASTESIGNUSER:1"}},
        {"first beyond the list", 0, 394, 5, 0, {}},
        {"first below 0 starts at 0", 0, -5, 2, 0, {"IF:1", "TRUE:1"}},
        {"usage 2 with the flag off", 0, 33, 3, 2, {"OPEN:1", "CLOSE:1", "PLAY:1"}},
        {"usage 2 with the flag on", 1, 33, 3, 2, {"PLAY:1", "NCOPY:1", "WINEXEC:1"}},
        {"usage 1 with the flag off", 0, 381, 2, 1, {"EXECUTECUSTOMCALL:0", "SETTIMEZONE:1"}},
        {"usage 1 with the flag on",
         1,
         381,
         3,
         1,
         {"EXECUTECUSTOMCALL:0", "TRANSLATIONLOOKUPLOAD:1", "TRANSLATIONLOOKUPGET:1"}},
        {"usage 3 with the flag on",
         1,
         379,
         3,
         3,
         {"TRANSLATIONLOOKUPLOAD:1", "TRANSLATIONLOOKUPGET:1", "TRANSLATIONLOOKUPCLOSE:1"}},
        {"usage 8 with the flag on", 1, 33, 1, 8, {"OPEN:1"}},
    };
    for (const BlockCase& c : cases) {
        // Set for each case, since the flag stays in the shared options from one case to the next.
        set_web_flag(c.web_flag);
        // A fresh block per case, so no row or count of the previous call can stand in for a
        // missing one.
        Block block;
        block.fill(c.first, c.maximum, c.usage);
        // Needed beside the comparison of the rows: for the cases without rows an unwritten count
        // of -9 would also give an empty list.
        EXPECT_EQ(block.count, static_cast<int>(c.rows.size())) << c.label;
        EXPECT_EQ(block.filled(), c.rows) << c.label;
    }
}

TEST_F(FunctionCatalogueTest, BlocksOfBadArgumentsAndSmallRows) {
    Block block;
    // Four calls that each have one bad argument: no names, no second texts, no flags, and a
    // negative name size. The shared block is checked once after all of them, so a write by any
    // one would show.
    MTGetFunctionBlock2(0, 5, nullptr, 10, block.seconds, 4, block.flags, &block.count, 0);
    MTGetFunctionBlock2(0, 5, block.names, 10, nullptr, 4, block.flags, &block.count, 0);
    MTGetFunctionBlock2(0, 5, block.names, 10, block.seconds, 4, nullptr, &block.count, 0);
    MTGetFunctionBlock2(0, 5, block.names, -10, block.seconds, 4, block.flags, &block.count, 0);
    EXPECT_EQ(block.count, -9) << "a missing buffer leaves the count unwritten";
    EXPECT_EQ(block.names[0], u'#');
    // Without a place for the count nothing is filled at all, although the other buffers are
    // valid.
    MTGetFunctionBlock2(0, 5, block.names, 10, block.seconds, 4, block.flags, nullptr, 0);
    EXPECT_EQ(block.names[0], u'#');

    // Rows of 3 characters hold names cut to 2; the row after the last is untouched.
    block.fill(0, 4, 0, 3);
    EXPECT_EQ(block.count, 4);
    // The row size includes the terminator, so TRUE becomes "TR" and FALSE becomes "FA", while IF
    // fits exactly. The same size must be passed here to find the start of each row.
    EXPECT_EQ(block.filled(3), (std::vector<std::string>{"IF:1", "TR:1", "FA:1", "AB:1"}));
    // Four rows of 3 characters end at index 11, so index 12 is the first that must be untouched.
    EXPECT_EQ(block.names[4 * 3], u'#');
    EXPECT_EQ(block.flags[4], -9);

    // MTGetFunctionBlock is usage 0: with the flag on it still lists OPEN.
    set_web_flag(1);
    // A new block, because the one above already holds names and a count.
    Block plain;
    MTGetFunctionBlock(33, 1, plain.names, Block::name_size, plain.seconds, Block::second_size,
                       plain.flags, &plain.count);
    // OPEN is in the second web set, so usage 2 would have dropped it while the flag is on.
    // Finding it here shows which usage the shorter call applies.
    EXPECT_EQ(plain.filled(), std::vector<std::string>{"OPEN:1"});
}

TEST_F(FunctionCatalogueTest, ArgumentCountsAdmitCallsAsCompilerAndExecutorCheckThem) {
    const FunctionCatalogue& catalogue = ScriptRuntime().m_catalogue;
    // The compiler and the executor have separate checks, so each has its own expectation,
    // although the two agree in all the cases below.
    struct AdmitCase {
        const char16_t* name;
        int arguments;
        bool compiler;
        bool executor;
    };
    // MOD with 65538 arguments guards against a count cut to 16 bits, since 65538 - 65536 = 2
    // would then be accepted. AVG and LOGON have the count 65535 and REPORT has -1; both values
    // admit any of the numbers tried, including none. A fixed count must match exactly, so 10
    // arguments for 11 are refused.
    const AdmitCase cases[] = {
        {u"MOD", 2, true, true},
        {u"MOD", 3, false, false},
        {u"MOD", 65538, false, false},
        {u"PI", 0, true, true},
        {u"PI", 1, false, false},
        {u"AVG", 0, true, true},
        {u"AVG", 7, true, true},
        {u"LOGON", 12, true, true},
        {u"REPORT", 0, true, true},
        {u"REPORT", 9, true, true},
        {u"ADOTRANSFERUPDATE", 11, true, true},
        {u"ADOTRANSFERUPDATE", 10, false, false},
    };
    for (const AdmitCase& c : cases) {
        int number = -1;
        // Asserted because the checks below need a valid number; with -1 both would refuse and
        // hide the real cause.
        ASSERT_TRUE(catalogue.find(c.name, number)) << to_utf8(c.name);
        EXPECT_EQ(catalogue.compiler_admits(number, c.arguments), c.compiler)
            << to_utf8(c.name) << " with " << c.arguments;
        EXPECT_EQ(catalogue.executor_admits(number, c.arguments), c.executor)
            << to_utf8(c.name) << " with " << c.arguments;
    }
    // Numbers outside the catalogue are refused even with 0 arguments, so neither check can be
    // used to reach past its ends.
    EXPECT_FALSE(catalogue.compiler_admits(394, 0));
    EXPECT_FALSE(catalogue.executor_admits(-1, 0));
    // A number without a function reports 0 arguments, the same as PI or RAND. A caller has to
    // find out by other means whether the number exists.
    EXPECT_EQ(catalogue.argument_count(394), 0);
    EXPECT_EQ(catalogue.name(-1), u"");
}

TEST_F(FunctionCatalogueTest, BuildingAgainKeepsOneCopy) {
    // With the build in SetUp the catalogue has now been built three times. A build that appended
    // to the previous one would report 3 * 394 = 1182 functions.
    BuildFunctionCatalogue();
    BuildFunctionCatalogue();
    EXPECT_EQ(MTGetFunctionCount(), 394);
    char16_t name[64];
    EXPECT_EQ(MTGetFunction(0, name, 64, nullptr, 0), 1);
    EXPECT_EQ(text(name), "IF");
    // The first number after the list must still have no function, which a second copy behind the
    // first would provide.
    EXPECT_EQ(MTGetFunction(394, name, 64, nullptr, 0), 0);
    int number = -1;
    // The lookup by name must also give the number from the single copy, here for the last entry.
    EXPECT_EQ(MTIsFunctionName(u"getlastesignuser", &number), 1);
    EXPECT_EQ(number, 393);
}

// Start-up builds the catalogue and reads the flag from the application file.
TEST(FunctionCatalogueStartupTest, StartUpBuildsTheCatalogueAndReadsTheWebFlag) {
    // Both settings are tried, so the result must follow the file and cannot be a fixed default.
    // This test does not use the fixture, so no SetUp builds the catalogue or sets the flag for
    // it.
    for (const bool flag_on : {false, true}) {
        // Declared before the runtime and so destroyed after it: the folder still exists while the
        // runtime shuts down.
        ProductFolder product;
        // Written before the runtime is created, because start-up reads the flag from this file.
        // With the flag off the section is left out altogether, so that pass also covers the value
        // used when the entry is missing.
        product.write_application_file(
            ProductFolder::default_application_file() +
            (flag_on ? u"[Compatibility]\r\nEnforvoDarierWeb=1\r\n" : u""));
        test_support::QuietRuntime runtime(product);
        // Without a successful start neither the catalogue nor the options can be judged, so the
        // test stops here.
        ASSERT_EQ(runtime.started(), 1);
        EXPECT_EQ(MTGetFunctionCount(), 394);
        int number = -1;
        EXPECT_EQ(MTIsFunctionName(u"Open", &number), 1);
        EXPECT_EQ(number, 33);
        // Usage 2 excludes the second set, which holds OPEN, so the answer turns with the flag.
        EXPECT_EQ(MTIsFunctionEnabledHere(u"OPEN", 2), flag_on ? 0 : 1);
        // Usage 1 excludes only the first set, so OPEN stays enabled in both passes. This shows
        // that the flag did not simply disable the name everywhere.
        EXPECT_EQ(MTIsFunctionEnabledHere(u"OPEN", 1), 1);
    }
}

} // namespace

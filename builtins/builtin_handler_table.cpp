// The handler table of the built-in functions: entry 0 the FOR step, entry n + 1 the
// handler of catalogue function n. A function whose handler is not here yet answers the
// integer -1 with quality 0 and traces "<NAME>: not available", so a script that calls
// it runs on and the log says why its value is bad.
#include "builtins/aggregate_functions.h"
#include "builtins/bit_functions.h"
#include "builtins/builtin_control.h"
#include "builtins/builtin_format.h"
#include "builtins/builtin_seams.h"
#include "builtins/builtin_text.h"
#include "builtins/color_functions.h"
#include "builtins/field_functions.h"
#include "builtins/file_functions.h"
#include "builtins/lookup_table.h"
#include "builtins/math_functions.h"
#include "builtins/number_text_functions.h"
#include "builtins/script_functions.h"
#include "builtins/text_file_functions.h"
#include "builtins/trigonometric_functions.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "script/builtin_function_list.h"
#include "script/math_value.h"

#include <string>

namespace {

void answer_not_available(int number, CMathValue* result) {
    result->type = 1;
    result->payload.integer = -1;
    result->quality = 0;
    const char16_t* name = builtin_function_name(number);
    if (name != nullptr)
        RuntimeTrace(std::u16string(name) + u": not available");
    else
        RuntimeTrace(platform::Format(u"Function %d: not available", number));
}

// One function per catalogue number, so that the table names each entry it holds.
template <int Number> void not_available(CMathValue* result, int, CMathValue**) {
    answer_not_available(Number, result);
}

} // namespace

// The pairs ISSCREENOPEN and ISSCREENOPEN2, INFOAPPDIR and GETAPPPATH, VOXTANEVERSION and
// PRODUCTVERSION, GETPELAGRIMPATH and GETPRODUCTPATH share one handler.
const BuiltinHandler BuiltinHandlerTable[builtin_handler_count] = {
    BuiltinForStep,                    // FOR step
    BuiltinIf,                         // 0 IF
    BuiltinTrue,                       // 1 TRUE
    BuiltinFalse,                      // 2 FALSE
    BuiltinAbs,                        // 3 ABS
    BuiltinMod,                        // 4 MOD
    BuiltinSqrt,                       // 5 SQRT
    BuiltinRound,                      // 6 ROUND
    BuiltinTrunc,                      // 7 TRUNC
    BuiltinDiv,                        // 8 DIV
    BuiltinAvg,                        // 9 AVG
    BuiltinMin,                        // 10 MIN
    BuiltinMax,                        // 11 MAX
    BuiltinRand,                       // 12 RAND
    BuiltinPi,                         // 13 PI
    BuiltinTan,                        // 14 TAN
    BuiltinCot,                        // 15 COT
    BuiltinSin,                        // 16 SIN
    BuiltinCos,                        // 17 COS
    BuiltinAtan,                       // 18 ATAN
    BuiltinAsin,                       // 19 ASIN
    BuiltinAcos,                       // 20 ACOS
    BuiltinLog10,                      // 21 LOG10
    BuiltinExp,                        // 22 EXP
    BuiltinLog,                        // 23 LOG
    BuiltinPow,                        // 24 POW
    BuiltinStr,                        // 25 STR
    BuiltinNum,                        // 26 NUM
    not_available<27>,                 // 27 RECIPE
    not_available<28>,                 // 28 REPORT
    not_available<29>,                 // 29 PRINT
    not_available<30>,                 // 30 TRACE
    not_available<31>,                 // 31 EXT
    not_available<32>,                 // 32 LOGON
    not_available<33>,                 // 33 OPEN
    not_available<34>,                 // 34 CLOSE
    not_available<35>,                 // 35 PLAY
    BuiltinNCopy,                      // 36 NCOPY
    not_available<37>,                 // 37 WINEXEC
    not_available<38>,                 // 38 GETCLOCK
    not_available<39>,                 // 39 DATETIME2CLOCK
    not_available<40>,                 // 40 CLOCKGETDATE
    not_available<41>,                 // 41 CLOCKGETTIME
    not_available<42>,                 // 42 CLOCKGETDAYOFWEEK
    BuiltinFormat,                     // 43 FORMAT
    not_available<44>,                 // 44 SHUTDOWN
    not_available<45>,                 // 45 LOGOFF
    not_available<46>,                 // 46 PRINTWINDOW
    not_available<47>,                 // 47 ZLTGETTYPE
    not_available<48>,                 // 48 ZLTGETLABELUNIT
    not_available<49>,                 // 49 USER1
    not_available<50>,                 // 50 USER2
    not_available<51>,                 // 51 USER3
    not_available<52>,                 // 52 USER4
    not_available<53>,                 // 53 USER5
    not_available<54>,                 // 54 USER6
    not_available<55>,                 // 55 USER7
    not_available<56>,                 // 56 USER8
    not_available<57>,                 // 57 HOUR2CLOCK
    not_available<58>,                 // 58 SETSYSTEMDATE
    not_available<59>,                 // 59 SETSYSTEMTIME
    BuiltinAsc2Str,                    // 60 ASC2STR
    BuiltinStrStr,                     // 61 STRSTR
    BuiltinStrLen,                     // 62 STRLEN
    BuiltinStrUpper,                   // 63 STRUPPER
    BuiltinStrLower,                   // 64 STRLOWER
    BuiltinStrLeft,                    // 65 STRLEFT
    BuiltinStrRight,                   // 66 STRRIGHT
    BuiltinStrTrim,                    // 67 STRTRIM
    not_available<68>,                 // 68 APPISRUNNING
    not_available<69>,                 // 69 APPPOSTMESSAGE
    not_available<70>,                 // 70 VIEWERPOSTMESSAGE
    not_available<71>,                 // 71 APPACTIVATE
    not_available<72>,                 // 72 APPSENDKEYS
    not_available<73>,                 // 73 ISSCREENOPEN
    BuiltinFileCopy,                   // 74 FILECOPY
    BuiltinFileDelete,                 // 75 FILEDELETE
    BuiltinFileRename,                 // 76 FILERENAME
    BuiltinFindFile,                   // 77 FINDFILE
    not_available<78>,                 // 78 INFODISKFREE
    not_available<79>,                 // 79 INFOAPPDIR
    not_available<80>,                 // 80 INFORESOURCES
    not_available<81>,                 // 81 VOXTANEVERSION
    not_available<82>,                 // 82 INFOAPPHSTDIR
    not_available<83>,                 // 83 INFOAPPALRDIR
    not_available<84>,                 // 84 WAIT
    not_available<85>,                 // 85 DBVERSION
    not_available<86>,                 // 86 BEGINCRITICALSECTION
    not_available<87>,                 // 87 ENDCRITICALSECTION
    BuiltinStrStrPos,                  // 88 STRSTRPOS
    not_available<89>,                 // 89 SETAPPPATH
    not_available<90>,                 // 90 FORCETAGCHANGE
    not_available<91>,                 // 91 GETTICKCOUNT
    BuiltinFileLength,                 // 92 FILELENGTH
    not_available<93>,                 // 93 NOINPUTTIME
    not_available<94>,                 // 94 CREATEUSER
    not_available<95>,                 // 95 REMOVEUSER
    not_available<96>,                 // 96 SETTRANSLATIONFILE
    not_available<97>,                 // 97 (no function)
    not_available<98>,                 // 98 (no function)
    not_available<99>,                 // 99 DISABLEMATH
    not_available<100>,                // 100 ENABLEMATH
    not_available<101>,                // 101 RDFILEN
    not_available<102>,                // 102 CLEANREADQUEUE
    BuiltinStr2Asc,                    // 103 STR2ASC
    not_available<104>,                // 104 EXITWINDOWS
    not_available<105>,                // 105 GETOS
    not_available<106>,                // 106 MATH
    not_available<81>,                 // 107 PRODUCTVERSION, shares 81 VOXTANEVERSION
    BuiltinStrRChr,                    // 108 STRRCHR
    not_available<109>,                // 109 GETPELAGRIMPATH
    not_available<110>,                // 110 ODBCOPEN
    not_available<111>,                // 111 ODBCCLOSE
    not_available<112>,                // 112 ODBCBINDCOL
    not_available<113>,                // 113 ODBCUNBINDCOL
    not_available<114>,                // 114 ODBCSETFILTER
    not_available<115>,                // 115 ODBCSETSORT
    not_available<116>,                // 116 ODBCQUERY
    not_available<117>,                // 117 ODBCINSERT
    not_available<118>,                // 118 ODBCDELETE
    not_available<119>,                // 119 ODBCUPDATE
    not_available<120>,                // 120 ODBCMOVE
    not_available<121>,                // 121 ODBCMOVEFIRST
    not_available<122>,                // 122 ODBCMOVELAST
    not_available<123>,                // 123 ODBCMOVENEXT
    not_available<124>,                // 124 ODBCMOVEPREV
    not_available<125>,                // 125 ODBCCANAPPEND
    not_available<126>,                // 126 ODBCCANTRANSACT
    not_available<127>,                // 127 ODBCCANUPDATE
    not_available<128>,                // 128 ODBCISBOF
    not_available<129>,                // 129 ODBCISEOF
    not_available<130>,                // 130 ODBCISDELETED
    not_available<131>,                // 131 ODBCBEGINTRANS
    not_available<132>,                // 132 ODBCCOMMITTRANS
    not_available<133>,                // 133 ODBCROLLBACK
    not_available<134>,                // 134 ODBCEXECUTESQL
    not_available<135>,                // 135 ODBCISFIELDNULL
    not_available<136>,                // 136 ODBCISFIELDNULLABLE
    not_available<137>,                // 137 ODBCSETFIELDNULL
    not_available<138>,                // 138 CLOSESPLASHWINDOW
    not_available<139>,                // 139 ISVIEWERINFOCUS
    BuiltinSetBit,                     // 140 SETBIT
    BuiltinResetBit,                   // 141 RESETBIT
    BuiltinGetBit,                     // 142 GETBIT
    BuiltinValueToChar,                // 143 VALUETOCHAR
    BuiltinCharToValue,                // 144 CHARTOVALUE
    BuiltinValueWToChar,               // 145 VALUEWTOCHAR
    BuiltinCharToValueW,               // 146 CHARTOVALUEW
    not_available<147>,                // 147 SETAPPHSTPATH
    not_available<148>,                // 148 SETAPPALARMPATH
    not_available<149>,                // 149 SETDATEFORMAT
    not_available<150>,                // 150 GETCOMPUTERNAME
    not_available<151>,                // 151 GETAPPHORIZONTALRESOLUTION
    not_available<152>,                // 152 GETAPPVERTICALRESOLUTION
    not_available<153>,                // 153 GETPRIVATEPROFILESTRING
    not_available<154>,                // 154 SETVIEWERINFOCUS
    not_available<155>,                // 155 XGET
    not_available<156>,                // 156 XSET
    not_available<157>,                // 157 XRUN
    not_available<73>,                 // 158 ISSCREENOPEN2, shares 73 ISSCREENOPEN
    not_available<159>,                // 159 (no function)
    BuiltinSwap16,                     // 160 SWAP16
    BuiltinSwap32,                     // 161 SWAP32
    not_available<109>,                // 162 GETPRODUCTPATH, shares 109 GETPELAGRIMPATH
    not_available<163>,                // 163 POSTKEY
    not_available<164>,                // 164 STARTTASK
    not_available<165>,                // 165 ISTASKRUNNING
    not_available<166>,                // 166 ENDTASK
    BuiltinGetFileTime,                // 167 GETFILETIME
    BuiltinGetFileAttributes,          // 168 GETFILEATTRIBUTES
    not_available<169>,                // 169 FORCEPLC
    not_available<170>,                // 170 SENDKEYOBJECT
    BuiltinGetLine,                    // 171 GETLINE
    not_available<172>,                // 172 SETVIEWERPOS
    not_available<173>,                // 173 CNFEMAIL
    not_available<174>,                // 174 SENDEMAIL
    not_available<175>,                // 175 GETCOMPUTERIP
    not_available<176>,                // 176 SENDEMAILEXT
    not_available<177>,                // 177 GETSTATUSSENDEMAILEXT
    not_available<178>,                // 178 KEYPAD
    not_available<179>,                // 179 (no function)
    not_available<180>,                // 180 DIALUP
    not_available<181>,                // 181 DIALSTATUS
    not_available<182>,                // 182 DIALERROR
    not_available<183>,                // 183 HANGUP
    not_available<184>,                // 184 FINDMODEM
    not_available<185>,                // 185 DIALUPTOCE
    BuiltinFindPath,                   // 186 FINDPATH
    BuiltinDeleteOlderFiles,           // 187 DELETEOLDERFILES
    not_available<188>,                // 188 ISACTIVEXREG
    not_available<189>,                // 189 HST2TXT
    not_available<190>,                // 190 HST2TXTISRUNNING
    not_available<191>,                // 191 FINDALLDEVICES
    not_available<192>,                // 192 DIALGETCLIENTIP
    not_available<193>,                // 193 DIALGETSERVERIP
    not_available<194>,                // 194 GETIPALL
    not_available<195>,                // 195 PHONEDIALUP
    not_available<196>,                // 196 PHONEHANGUP
    not_available<197>,                // 197 PHONESTATUS
    not_available<198>,                // 198 PHONEENABLELISTEN
    not_available<199>,                // 199 PHONEDISABLELISTEN
    not_available<200>,                // 200 GETMEMORYCE
    not_available<201>,                // 201 GETFREEMEMORYCE
    not_available<202>,                // 202 SETWEBCONFIG
    not_available<203>,                // 203 PRINTSETUP
    not_available<204>,                // 204 ZLTSETCHANNELALARM
    not_available<205>,                // 205 ZLTSTARTSCAN
    not_available<206>,                // 206 ZLTSTOPSCAN
    not_available<207>,                // 207 ZLTFORMATPCCARD
    not_available<208>,                // 208 ZLTGETERRORSTRING
    not_available<209>,                // 209 SAVEALARMFILE
    not_available<210>,                // 210 BLOCKUSER
    not_available<211>,                // 211 UNBLOCKUSER
    not_available<212>,                // 212 GETUSERSTATE
    not_available<213>,                // 213 SENDEVENT
    not_available<214>,                // 214 SETPASSWORD
    BuiltinStrTrimAll,                 // 215 STRTRIMALL
    not_available<216>,                // 216 ZLTGETDEVICESTATUS
    not_available<217>,                // 217 ZLTRESETDEVICESTATUS
    BuiltinFileWrite,                  // 218 FILEWRITE
    not_available<219>,                // 219 WINEXECISRUNNING
    not_available<220>,                // 220 SETKEYBOARDLANGUAGE
    BuiltinStrGetElement,              // 221 STRGETELEMENT
    BuiltinStrSetElement,              // 222 STRSETELEMENT
    not_available<223>,                // 223 OPENPREVIOUS
    not_available<224>,                // 224 CNFFTP
    not_available<225>,                // 225 FTPGET
    not_available<226>,                // 226 FTPPUT
    not_available<227>,                // 227 FTPSTATUS
    not_available<228>,                // 228 GETSERVERHOSTNAME
    not_available<229>,                // 229 GETUSERNAMES
    not_available<79>,                 // 230 GETAPPPATH, shares 79 INFOAPPDIR
    not_available<231>,                // 231 CLASSMEMBERSTOSTRVECTOR
    not_available<232>,                // 232 GETNETMACID
    BuiltinDirCreate,                  // 233 DIRCREATE
    BuiltinDirDelete,                  // 234 DIRDELETE
    BuiltinDirRename,                  // 235 DIRRENAME
    BuiltinDirLength,                  // 236 DIRLENGTH
    not_available<237>,                // 237 SYNCALARM
    not_available<238>,                // 238 SYNCALARMSTATUS
    not_available<239>,                // 239 SYNCEVENT
    not_available<240>,                // 240 SYNCEVENTSTATUS
    not_available<241>,                // 241 SYNCTREND
    not_available<242>,                // 242 SYNCTRENDSTATUS
    not_available<243>,                // 243 GETSCRINFO
    not_available<244>,                // 244 RUNVBSCRIPT
    BuiltinRgbColor,                   // 245 RGBCOLOR
    BuiltinRgbComponent,               // 246 RGBCOMPONENT
    not_available<247>,                // 247 ADOTRANSFERLOAD
    not_available<248>,                // 248 ADOTRANSFERUPDATE
    not_available<249>,                // 249 ADOGETDATA
    not_available<250>,                // 250 ADOSETDATA
    BuiltinToggle,                     // 251 TOGGLE
    not_available<252>,                // 252 ADODELETE
    not_available<253>,                // 253 ADOINSERT
    not_available<254>,                // 254 GETBATTERYLEVEL
    not_available<255>,                // 255 GETBATTERYSTATUS
    not_available<256>,                // 256 WEBGETFILE
    not_available<257>,                // 257 GETUSERPWDAGING
    not_available<258>,                // 258 GETHSTINFO
    not_available<259>,                // 259 EXECUTEALARMACK
    not_available<260>,                // 260 SETREGVALUE
    not_available<261>,                // 261 GETREGVALUE
    not_available<262>,                // 262 GETREGVALUETYPE
    not_available<263>,                // 263 REGSAVECE
    not_available<264>,                // 264 WRITEPRIVATEPROFILESTRING
    not_available<265>,                // 265 SNMPGET
    not_available<266>,                // 266 ZLTCHANNELSET
    not_available<267>,                // 267 ZLTMODULESET
    not_available<268>,                // 268 ZLTINSTSET
    not_available<269>,                // 269 CHECKESIGN
    not_available<270>,                // 270 PDFCREATE
    not_available<271>,                // 271 GETCURSORX
    not_available<272>,                // 272 GETCURSORY
    not_available<273>,                // 273 ZLTINSTGET
    not_available<274>,                // 274 DBCURSOROPEN
    not_available<275>,                // 275 DBCURSOROPENSQL
    not_available<276>,                // 276 DBCURSORCLOSE
    not_available<277>,                // 277 DBCURSORNEXT
    not_available<278>,                // 278 DBCURSORPREVIOUS
    not_available<279>,                // 279 DBCURSORMOVETO
    not_available<280>,                // 280 DBCURSORCURRENTROW
    not_available<281>,                // 281 DBCURSORROWCOUNT
    not_available<282>,                // 282 DBCURSORGETVALUE
    not_available<283>,                // 283 DBEXECUTE
    not_available<284>,                // 284 DBSELECT
    not_available<285>,                // 285 DBINSERT
    not_available<286>,                // 286 DBUPDATE
    not_available<287>,                // 287 DBDELETE
    not_available<288>,                // 288 SETTAGVALUE
    not_available<289>,                // 289 GETTAGVALUE
    not_available<290>,                // 290 DBCURSORCOLUMNCOUNT
    not_available<291>,                // 291 DBCURSORCOLUMNINFO
    not_available<292>,                // 292 ZLTEXPORT
    BuiltinStrCompare,                 // 293 STRCOMPARE
    BuiltinStrCompareNoCase,           // 294 STRCOMPARENOCASE
    BuiltinStrFromInt,                 // 295 STRFROMINT
    BuiltinStrFromReal,                // 296 STRFROMREAL
    not_available<297>,                // 297 SETTAGDISPLAYUNIT
    not_available<298>,                // 298 SETDISPLAYUNIT
    not_available<299>,                // 299 STRFROMTIME
    not_available<300>,                // 300 GETDISPLAYHORIZONTALRESOLUTION
    not_available<301>,                // 301 GETDISPLAYVERTICALRESOLUTION
    not_available<302>,                // 302 ISAPPCHANGEDONSERVER
    not_available<303>,                // 303 RELOADAPPFROMSERVER
    BuiltinRunGlobalProcedureOnServer, // 304 RUNGLOBALPROCEDUREONSERVER
    not_available<305>,                // 305 SETDECIMALPOINTS
    not_available<306>,                // 306 RESETDECIMALPOINTSTABLE
    not_available<307>,                // 307 AUTOFORMAT
    not_available<308>,                // 308 QUABOGETONLINE
    not_available<309>,                // 309 QUABOADDFILE
    not_available<310>,                // 310 QUABOGETHST
    not_available<311>,                // 311 QUABOGETCOUNT
    not_available<312>,                // 312 QUABOGETSAMPLESCOUNT
    not_available<313>,                // 313 QUABOGETAMP
    not_available<314>,                // 314 QUABOGETXSPEED
    not_available<315>,                // 315 QUABOGETRPM
    not_available<316>,                // 316 QUABOGETTS
    not_available<317>,                // 317 QUABOGETX0
    not_available<318>,                // 318 QUABOGETDELTAX
    not_available<319>,                // 319 RUNGLOBALPROCEDUREONTRIGGER
    not_available<320>,                // 320 RUNGLOBALPROCEDUREONTRUE
    not_available<321>,                // 321 RUNGLOBALPROCEDUREONFALSE
    not_available<322>,                // 322 SNMPSET
    not_available<323>,                // 323 SECUREVIEWERRELOAD
    not_available<324>,                // 324 QXRECIPELOAD
    not_available<325>,                // 325 QXRECIPESAVE
    not_available<326>,                // 326 QXRECIPESELECTNEXTRECIPE
    not_available<327>,                // 327 QXRECIPESELECTPREVIOUSRECIPE
    not_available<328>,                // 328 QXRECIPESELECTRECIPE
    not_available<329>,                // 329 QXRECIPESELECTUNIT
    not_available<330>,                // 330 QXRECIPEGETMESSAGE
    BuiltinFileWriteMessage,           // 331 FILEWRITEMESSAGE
    BuiltinFileReadMessage,            // 332 FILEREADMESSAGE
    BuiltinFileWriteFields,            // 333 FILEWRITEFIELDS
    BuiltinFileReadFields,             // 334 FILEREADFIELDS
    BuiltinLookupLoad,                 // 335 LOOKUPLOAD
    BuiltinLookupGet,                  // 336 LOOKUPGET
    BuiltinLookupContains,             // 337 LOOKUPCONTAINS
    not_available<338>,                // 338 SHOWINPLACEINPUT
    not_available<339>,                // 339 QXRECIPEDELETE
    not_available<340>,                // 340 SHOWMESSAGEBOX
    not_available<341>,                // 341 GETUSERFULLNAME
    not_available<342>,                // 342 EXPORTSECURITYSYSTEM
    not_available<343>,                // 343 IMPORTSECURITYSYSTEM
    not_available<344>,                // 344 CHECKSECURITYLEVEL
    not_available<345>,                // 345 SETLANGUAGE
    not_available<346>,                // 346 SETLANGUAGESYNCVIEWERINTERNALUSE
    not_available<347>,                // 347 SAVESCREENSHOT
    not_available<348>,                // 348 RUNGLOBALPROCEDUREASYNC
    not_available<349>,                // 349 RUNGLOBALPROCEDUREASYNCGETSTATUS
    not_available<350>,                // 350 GETSECURITYSYSTEMSTATUS
    not_available<351>,                // 351 GETPERFORMANCEMETRIC
    not_available<352>,                // 352 TRANSLATIONLOAD
    not_available<353>,                // 353 TAGSDBADDTAG
    not_available<354>,                // 354 TAGSDBREMOVETAG
    not_available<355>,                // 355 TAGSDBSETTAGPROPERTY
    not_available<356>,                // 356 IMPORTXML
    not_available<357>,                // 357 GETAPPVERSION
    not_available<358>,                // 358 TAGSDBGETTAGCOUNT
    not_available<359>,                // 359 TAGSDBGETFIRSTTAG
    not_available<360>,                // 360 TAGSDBGETNEXTTAG
    not_available<361>,                // 361 TAGSDBREMOVEALARM
    not_available<362>,                // 362 TAGSDBSETALARM
    not_available<363>,                // 363 TAGSDBGETALARM
    not_available<364>,                // 364 TAGSDBREMOVETREND
    not_available<365>,                // 365 TAGSDBSETTREND
    not_available<366>,                // 366 TAGSDBGETTREND
    not_available<367>,                // 367 TAGSDBBEGINEDIT
    not_available<368>,                // 368 TAGSDBENDEDIT
    not_available<369>,                // 369 TAGSDBADDCLASS
    not_available<370>,                // 370 TAGSDBREMOVECLASS
    not_available<371>,                // 371 TAGSDBADDCLASSMEMBER
    not_available<372>,                // 372 TAGSDBREMOVECLASSMEMBER
    not_available<373>,                // 373 TAGSDBGETTAGPROPERTY
    not_available<374>,                // 374 TAGSDBGETCLASSMEMBER
    not_available<375>,                // 375 TAGSDBGETFIRSTCLASS
    not_available<376>,                // 376 TAGSDBGETNEXTCLASS
    not_available<377>,                // 377 TAGSDBGETFIRSTCLASSMEMBER
    not_available<378>,                // 378 TAGSDBGETNEXTCLASSMEMBER
    not_available<379>,                // 379 TAGSDBGETCLASSMEMBERCOUNT
    not_available<380>,                // 380 (no function)
    not_available<381>,                // 381 EXECUTECUSTOMCALL
    not_available<382>,                // 382 SETTIMEZONE
    not_available<383>,                // 383 GETTIMEZONE
    not_available<384>,                // 384 GETTIMEZONECOUNT
    not_available<385>,                // 385 GETUTC
    not_available<386>,                // 386 UTC2DATETIME
    not_available<387>,                // 387 DATETIME2UTC
    not_available<388>,                // 388 GETALARMCOUNT
    not_available<389>,                // 389 GETALARMINFO
    not_available<390>,                // 390 TRANSLATIONLOOKUPLOAD
    not_available<391>,                // 391 TRANSLATIONLOOKUPGET
    not_available<392>,                // 392 TRANSLATIONLOOKUPCLOSE
    not_available<393>,                // 393 GETLASTESIGNUSER
};

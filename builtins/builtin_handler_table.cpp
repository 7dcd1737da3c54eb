// The handler table of the built-in functions: entry 0 the FOR step, entry n + 1 the
// handler of catalogue function n. A function whose handler is not here yet answers the
// integer -1 with quality 0 and traces "<NAME>: not available", so a script that calls
// it runs on and the log says why its value is bad.
#include "builtins/ado_database_functions.h"
#include "builtins/aggregate_functions.h"
#include "builtins/alarm_event_functions.h"
#include "builtins/bit_functions.h"
#include "builtins/clock_functions.h"
#include "builtins/builtin_control.h"
#include "builtins/builtin_format.h"
#include "builtins/builtin_seams.h"
#include "builtins/builtin_text.h"
#include "builtins/color_functions.h"
#include "builtins/configuration_functions.h"
#include "builtins/dial_up_functions.h"
#include "builtins/field_functions.h"
#include "builtins/file_functions.h"
#include "builtins/history_functions.h"
#include "builtins/lookup_table.h"
#include "builtins/mail_functions.h"
#include "builtins/math_functions.h"
#include "builtins/network_functions.h"
#include "builtins/number_text_functions.h"
#include "builtins/recipe_functions.h"
#include "builtins/screen_functions.h"
#include "builtins/runtime_task_functions.h"
#include "builtins/script_functions.h"
#include "builtins/security_functions.h"
#include "builtins/sql_database_functions.h"
#include "builtins/system_functions.h"
#include "builtins/text_file_functions.h"
#include "builtins/translation_functions.h"
#include "builtins/transfer_functions.h"
#include "builtins/trigonometric_functions.h"
#include "builtins/unsupported_functions.h"
#include "builtins/viewer_functions.h"
#include "builtins/web_configuration.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "script/builtin_function_list.h"
#include "script/math_value.h"

#include <string>

namespace {

// Shared body of the not_available<Number> handlers, which pass in their catalogue number and the
// result to fill. The number is the catalogue number, not the table index: 97 arrives here from
// entry 98, because entry 0 holds the FOR step. The result is written first and the trace comes
// after it, so both trace branches leave the same answer behind. The pointer is dereferenced
// without a check, so a caller must supply a real CMathValue. Nothing here remembers earlier
// calls, so a script that calls such a function in a loop traces one line per call.
void answer_not_available(int number, CMathValue* result) {
    // The type and the payload member have to agree: 1 is set here together with payload.integer.
    // Changing the answer to another kind of value means changing both lines, or a reader that
    // goes by the type would look at the wrong member.
    result->type = 1;
    // The -1 alone does not mark a failure, since an integer result may be -1 in its own right;
    // the quality set next is what tells the two apart.
    result->payload.integer = -1;
    // Set explicitly because the result belongs to the caller and may still carry the quality of
    // an earlier value; without this line the -1 could pass for a good reading.
    result->quality = 0;
    // The lookup can come back null for a number that has no name, and the result is tested before
    // use because building a std::u16string from a null pointer is undefined behaviour. The table
    // uses this path for 97, 98, 159, 179 and 380, the rows marked as having no function, so the
    // null case has to stay handled.
    const char16_t* name = builtin_function_name(number);
    // With a name the trace starts with that name; without one it falls back to the number, so
    // that the log still identifies the call. For example, not_available<97> with a null name
    // traces "Function 97: not available", which leads to the row commented 97 in the table, at
    // index 98.
    if (name != nullptr)
        RuntimeTrace(std::u16string(name) + u": not available");
    else
        RuntimeTrace(platform::Format(u"Function %d: not available", number));
}

// One function per catalogue number, so that the table names each entry it holds.
template <int Number> void not_available(CMathValue* result, int, CMathValue**) {
    // The handler signature carries no function number, so the template argument is the one place
    // this call can learn it from; each Number yields a separate function with the plain signature
    // the table stores. The int and CMathValue** parameters are unnamed and unread, so the answer
    // is the same whatever the script passes. The compiler does not compare Number with the row it
    // stands in: not_available<98> placed in row 97 would still build and would trace the wrong
    // function. When a row gets a real handler, replace the entry in place, because the position
    // alone ties a handler to its catalogue number.
    answer_not_available(Number, result);
}

} // namespace

// The pairs ISSCREENOPEN and ISSCREENOPEN2, INFOAPPDIR and GETAPPPATH, VOXTANEVERSION and
// PRODUCTVERSION, GETPELAGRIMPATH and GETPRODUCTPATH share one handler.
const BuiltinHandler BuiltinHandlerTable[builtin_handler_count] = {
    BuiltinForStep,                          // FOR step
    BuiltinIf,                               // 0 IF
    BuiltinTrue,                             // 1 TRUE
    BuiltinFalse,                            // 2 FALSE
    BuiltinAbs,                              // 3 ABS
    BuiltinMod,                              // 4 MOD
    BuiltinSqrt,                             // 5 SQRT
    BuiltinRound,                            // 6 ROUND
    BuiltinTrunc,                            // 7 TRUNC
    BuiltinDiv,                              // 8 DIV
    BuiltinAvg,                              // 9 AVG
    BuiltinMin,                              // 10 MIN
    BuiltinMax,                              // 11 MAX
    BuiltinRand,                             // 12 RAND
    BuiltinPi,                               // 13 PI
    BuiltinTan,                              // 14 TAN
    BuiltinCot,                              // 15 COT
    BuiltinSin,                              // 16 SIN
    BuiltinCos,                              // 17 COS
    BuiltinAtan,                             // 18 ATAN
    BuiltinAsin,                             // 19 ASIN
    BuiltinAcos,                             // 20 ACOS
    BuiltinLog10,                            // 21 LOG10
    BuiltinExp,                              // 22 EXP
    BuiltinLog,                              // 23 LOG
    BuiltinPow,                              // 24 POW
    BuiltinStr,                              // 25 STR
    BuiltinNum,                              // 26 NUM
    BuiltinRecipe,                           // 27 RECIPE
    BuiltinReport,                           // 28 REPORT
    BuiltinPrint,                            // 29 PRINT
    BuiltinTrace,                            // 30 TRACE
    BuiltinExt,                              // 31 EXT
    BuiltinLogon,                            // 32 LOGON
    BuiltinOpen,                             // 33 OPEN
    BuiltinClose,                            // 34 CLOSE
    BuiltinPlay,                             // 35 PLAY
    BuiltinNCopy,                            // 36 NCOPY
    BuiltinWinExec,                          // 37 WINEXEC
    BuiltinGetClock,                         // 38 GETCLOCK
    BuiltinDateTime2Clock,                   // 39 DATETIME2CLOCK
    BuiltinClockGetDate,                     // 40 CLOCKGETDATE
    BuiltinClockGetTime,                     // 41 CLOCKGETTIME
    BuiltinClockGetDayOfWeek,                // 42 CLOCKGETDAYOFWEEK
    BuiltinFormat,                           // 43 FORMAT
    BuiltinShutdown,                         // 44 SHUTDOWN
    BuiltinLogOff,                           // 45 LOGOFF
    BuiltinPrintWindow,                      // 46 PRINTWINDOW
    unsupported_function<47>,                // 47 ZLTGETTYPE
    unsupported_function<48>,                // 48 ZLTGETLABELUNIT
    unsupported_function<49>,                // 49 USER1
    unsupported_function<50>,                // 50 USER2
    unsupported_function<51>,                // 51 USER3
    unsupported_function<52>,                // 52 USER4
    unsupported_function<53>,                // 53 USER5
    unsupported_function<54>,                // 54 USER6
    unsupported_function<55>,                // 55 USER7
    unsupported_function<56>,                // 56 USER8
    BuiltinHour2Clock,                       // 57 HOUR2CLOCK
    BuiltinSetSystemDate,                    // 58 SETSYSTEMDATE
    BuiltinSetSystemTime,                    // 59 SETSYSTEMTIME
    BuiltinAsc2Str,                          // 60 ASC2STR
    BuiltinStrStr,                           // 61 STRSTR
    BuiltinStrLen,                           // 62 STRLEN
    BuiltinStrUpper,                         // 63 STRUPPER
    BuiltinStrLower,                         // 64 STRLOWER
    BuiltinStrLeft,                          // 65 STRLEFT
    BuiltinStrRight,                         // 66 STRRIGHT
    BuiltinStrTrim,                          // 67 STRTRIM
    BuiltinAppIsRunning,                     // 68 APPISRUNNING
    BuiltinAppPostMessage,                   // 69 APPPOSTMESSAGE
    BuiltinViewerPostMessage,                // 70 VIEWERPOSTMESSAGE
    BuiltinAppActivate,                      // 71 APPACTIVATE
    unsupported_function<72>,                // 72 APPSENDKEYS
    BuiltinIsScreenOpen,                     // 73 ISSCREENOPEN
    BuiltinFileCopy,                         // 74 FILECOPY
    BuiltinFileDelete,                       // 75 FILEDELETE
    BuiltinFileRename,                       // 76 FILERENAME
    BuiltinFindFile,                         // 77 FINDFILE
    unsupported_function<78>,                // 78 INFODISKFREE
    BuiltinGetAppPath,                       // 79 INFOAPPDIR
    BuiltinInfoResources,                    // 80 INFORESOURCES
    BuiltinProductVersion,                   // 81 VOXTANEVERSION
    BuiltinInfoAppHstDir,                    // 82 INFOAPPHSTDIR
    BuiltinInfoAppAlrDir,                    // 83 INFOAPPALRDIR
    BuiltinWait,                             // 84 WAIT
    BuiltinDBVersion,                        // 85 DBVERSION
    unsupported_function<86>,                // 86 BEGINCRITICALSECTION
    unsupported_function<87>,                // 87 ENDCRITICALSECTION
    BuiltinStrStrPos,                        // 88 STRSTRPOS
    unsupported_function<89>,                // 89 SETAPPPATH
    BuiltinForceTagChange,                   // 90 FORCETAGCHANGE
    BuiltinGetTickCount,                     // 91 GETTICKCOUNT
    BuiltinFileLength,                       // 92 FILELENGTH
    BuiltinNoInputTime,                      // 93 NOINPUTTIME
    BuiltinCreateUser,                       // 94 CREATEUSER
    BuiltinRemoveUser,                       // 95 REMOVEUSER
    BuiltinSetTranslationFile,               // 96 SETTRANSLATIONFILE
    not_available<97>,                       // 97 (no function)
    not_available<98>,                       // 98 (no function)
    unsupported_function<99>,                // 99 DISABLEMATH
    unsupported_function<100>,               // 100 ENABLEMATH
    BuiltinRdFileN,                          // 101 RDFILEN
    unsupported_function<102>,               // 102 CLEANREADQUEUE
    BuiltinStr2Asc,                          // 103 STR2ASC
    unsupported_function<104>,               // 104 EXITWINDOWS
    BuiltinGetOS,                            // 105 GETOS
    BuiltinMath,                             // 106 MATH
    BuiltinProductVersion,                   // 107 PRODUCTVERSION, shares 81 VOXTANEVERSION
    BuiltinStrRChr,                          // 108 STRRCHR
    BuiltinGetProductPath,                   // 109 GETPELAGRIMPATH
    unsupported_function<110>,               // 110 ODBCOPEN
    unsupported_function<111>,               // 111 ODBCCLOSE
    unsupported_function<112>,               // 112 ODBCBINDCOL
    unsupported_function<113>,               // 113 ODBCUNBINDCOL
    unsupported_function<114>,               // 114 ODBCSETFILTER
    unsupported_function<115>,               // 115 ODBCSETSORT
    unsupported_function<116>,               // 116 ODBCQUERY
    unsupported_function<117>,               // 117 ODBCINSERT
    unsupported_function<118>,               // 118 ODBCDELETE
    unsupported_function<119>,               // 119 ODBCUPDATE
    unsupported_function<120>,               // 120 ODBCMOVE
    unsupported_function<121>,               // 121 ODBCMOVEFIRST
    unsupported_function<122>,               // 122 ODBCMOVELAST
    unsupported_function<123>,               // 123 ODBCMOVENEXT
    unsupported_function<124>,               // 124 ODBCMOVEPREV
    unsupported_function<125>,               // 125 ODBCCANAPPEND
    unsupported_function<126>,               // 126 ODBCCANTRANSACT
    unsupported_function<127>,               // 127 ODBCCANUPDATE
    unsupported_function<128>,               // 128 ODBCISBOF
    unsupported_function<129>,               // 129 ODBCISEOF
    unsupported_function<130>,               // 130 ODBCISDELETED
    unsupported_function<131>,               // 131 ODBCBEGINTRANS
    unsupported_function<132>,               // 132 ODBCCOMMITTRANS
    unsupported_function<133>,               // 133 ODBCROLLBACK
    unsupported_function<134>,               // 134 ODBCEXECUTESQL
    unsupported_function<135>,               // 135 ODBCISFIELDNULL
    unsupported_function<136>,               // 136 ODBCISFIELDNULLABLE
    unsupported_function<137>,               // 137 ODBCSETFIELDNULL
    unsupported_function<138>,               // 138 CLOSESPLASHWINDOW
    BuiltinIsViewerInFocus,                  // 139 ISVIEWERINFOCUS
    BuiltinSetBit,                           // 140 SETBIT
    BuiltinResetBit,                         // 141 RESETBIT
    BuiltinGetBit,                           // 142 GETBIT
    BuiltinValueToChar,                      // 143 VALUETOCHAR
    BuiltinCharToValue,                      // 144 CHARTOVALUE
    BuiltinValueWToChar,                     // 145 VALUEWTOCHAR
    BuiltinCharToValueW,                     // 146 CHARTOVALUEW
    BuiltinSetAppHstPath,                    // 147 SETAPPHSTPATH
    BuiltinSetAppAlarmPath,                  // 148 SETAPPALARMPATH
    BuiltinSetDateFormat,                    // 149 SETDATEFORMAT
    BuiltinGetComputerName,                  // 150 GETCOMPUTERNAME
    BuiltinGetAppHorizontalResolution,       // 151 GETAPPHORIZONTALRESOLUTION
    BuiltinGetAppVerticalResolution,         // 152 GETAPPVERTICALRESOLUTION
    BuiltinGetPrivateProfileString,          // 153 GETPRIVATEPROFILESTRING
    BuiltinSetViewerInFocus,                 // 154 SETVIEWERINFOCUS
    BuiltinXGet,                             // 155 XGET
    BuiltinXSet,                             // 156 XSET
    BuiltinXRun,                             // 157 XRUN
    BuiltinIsScreenOpen,                     // 158 ISSCREENOPEN2, shares 73 ISSCREENOPEN
    not_available<159>,                      // 159 (no function)
    BuiltinSwap16,                           // 160 SWAP16
    BuiltinSwap32,                           // 161 SWAP32
    BuiltinGetProductPath,                   // 162 GETPRODUCTPATH, shares 109 GETPELAGRIMPATH
    BuiltinPostKey,                          // 163 POSTKEY
    BuiltinStartTask,                        // 164 STARTTASK
    BuiltinIsTaskRunning,                    // 165 ISTASKRUNNING
    BuiltinEndTask,                          // 166 ENDTASK
    BuiltinGetFileTime,                      // 167 GETFILETIME
    BuiltinGetFileAttributes,                // 168 GETFILEATTRIBUTES
    BuiltinForcePLC,                         // 169 FORCEPLC
    unsupported_function<170>,               // 170 SENDKEYOBJECT
    BuiltinGetLine,                          // 171 GETLINE
    unsupported_function<172>,               // 172 SETVIEWERPOS
    BuiltinCnfEmail,                         // 173 CNFEMAIL
    BuiltinSendEmail,                        // 174 SENDEMAIL
    BuiltinGetComputerIP,                    // 175 GETCOMPUTERIP
    BuiltinSendEmailExt,                     // 176 SENDEMAILEXT
    BuiltinGetStatusSendEmailExt,            // 177 GETSTATUSSENDEMAILEXT
    BuiltinKeypad,                           // 178 KEYPAD
    not_available<179>,                      // 179 (no function)
    BuiltinDialUp,                           // 180 DIALUP
    BuiltinDialStatus,                       // 181 DIALSTATUS
    BuiltinDialError,                        // 182 DIALERROR
    BuiltinHangUp,                           // 183 HANGUP
    BuiltinFindModem,                        // 184 FINDMODEM
    unsupported_function<185>,               // 185 DIALUPTOCE
    BuiltinFindPath,                         // 186 FINDPATH
    BuiltinDeleteOlderFiles,                 // 187 DELETEOLDERFILES
    BuiltinIsActiveXReg,                     // 188 ISACTIVEXREG
    BuiltinHst2Txt,                          // 189 HST2TXT
    BuiltinHst2TxtIsRunning,                 // 190 HST2TXTISRUNNING
    BuiltinFindAllDevices,                   // 191 FINDALLDEVICES
    BuiltinDialGetClientIP,                  // 192 DIALGETCLIENTIP
    unsupported_function<193>,               // 193 DIALGETSERVERIP
    BuiltinGetIPAll,                         // 194 GETIPALL
    unsupported_function<195>,               // 195 PHONEDIALUP
    unsupported_function<196>,               // 196 PHONEHANGUP
    unsupported_function<197>,               // 197 PHONESTATUS
    unsupported_function<198>,               // 198 PHONEENABLELISTEN
    unsupported_function<199>,               // 199 PHONEDISABLELISTEN
    BuiltinGetMemoryCE,                      // 200 GETMEMORYCE
    BuiltinGetFreeMemoryCE,                  // 201 GETFREEMEMORYCE
    BuiltinSetWebConfig,                     // 202 SETWEBCONFIG
    BuiltinPrintSetup,                       // 203 PRINTSETUP
    unsupported_function<204>,               // 204 ZLTSETCHANNELALARM
    unsupported_function<205>,               // 205 ZLTSTARTSCAN
    unsupported_function<206>,               // 206 ZLTSTOPSCAN
    unsupported_function<207>,               // 207 ZLTFORMATPCCARD
    unsupported_function<208>,               // 208 ZLTGETERRORSTRING
    BuiltinSaveAlarmFile,                    // 209 SAVEALARMFILE
    BuiltinBlockUser,                        // 210 BLOCKUSER
    BuiltinUnblockUser,                      // 211 UNBLOCKUSER
    BuiltinGetUserState,                     // 212 GETUSERSTATE
    BuiltinSendEvent,                        // 213 SENDEVENT
    BuiltinSetPassword,                      // 214 SETPASSWORD
    BuiltinStrTrimAll,                       // 215 STRTRIMALL
    unsupported_function<216>,               // 216 ZLTGETDEVICESTATUS
    unsupported_function<217>,               // 217 ZLTRESETDEVICESTATUS
    BuiltinFileWrite,                        // 218 FILEWRITE
    BuiltinWinexecIsRunning,                 // 219 WINEXECISRUNNING
    BuiltinSetKeyboardLanguage,              // 220 SETKEYBOARDLANGUAGE
    BuiltinStrGetElement,                    // 221 STRGETELEMENT
    BuiltinStrSetElement,                    // 222 STRSETELEMENT
    BuiltinOpenPrevious,                     // 223 OPENPREVIOUS
    BuiltinCnfFtp,                           // 224 CNFFTP
    BuiltinFtpGet,                           // 225 FTPGET
    BuiltinFtpPut,                           // 226 FTPPUT
    BuiltinFtpStatus,                        // 227 FTPSTATUS
    BuiltinGetServerHostName,                // 228 GETSERVERHOSTNAME
    BuiltinGetUserNames,                     // 229 GETUSERNAMES
    BuiltinGetAppPath,                       // 230 GETAPPPATH, shares 79 INFOAPPDIR
    BuiltinClassMembersToStrVector,          // 231 CLASSMEMBERSTOSTRVECTOR
    BuiltinGetNetMacId,                      // 232 GETNETMACID
    BuiltinDirCreate,                        // 233 DIRCREATE
    BuiltinDirDelete,                        // 234 DIRDELETE
    BuiltinDirRename,                        // 235 DIRRENAME
    BuiltinDirLength,                        // 236 DIRLENGTH
    BuiltinSyncAlarm,                        // 237 SYNCALARM
    BuiltinSyncAlarmStatus,                  // 238 SYNCALARMSTATUS
    BuiltinSyncEvent,                        // 239 SYNCEVENT
    BuiltinSyncEventStatus,                  // 240 SYNCEVENTSTATUS
    BuiltinSyncTrend,                        // 241 SYNCTREND
    BuiltinSyncTrendStatus,                  // 242 SYNCTRENDSTATUS
    BuiltinGetScrInfo,                       // 243 GETSCRINFO
    BuiltinRunVBScript,                      // 244 RUNVBSCRIPT
    BuiltinRgbColor,                         // 245 RGBCOLOR
    BuiltinRgbComponent,                     // 246 RGBCOMPONENT
    BuiltinAdoTransferLoad,                  // 247 ADOTRANSFERLOAD
    BuiltinAdoTransferUpdate,                // 248 ADOTRANSFERUPDATE
    BuiltinAdoGetData,                       // 249 ADOGETDATA
    BuiltinAdoSetData,                       // 250 ADOSETDATA
    BuiltinToggle,                           // 251 TOGGLE
    BuiltinAdoDelete,                        // 252 ADODELETE
    BuiltinAdoInsert,                        // 253 ADOINSERT
    unsupported_function<254>,               // 254 GETBATTERYLEVEL
    unsupported_function<255>,               // 255 GETBATTERYSTATUS
    BuiltinWebGetFile,                       // 256 WEBGETFILE
    BuiltinGetUserPwdAging,                  // 257 GETUSERPWDAGING
    BuiltinGetHstInfo,                       // 258 GETHSTINFO
    BuiltinExecuteAlarmAck,                  // 259 EXECUTEALARMACK
    BuiltinSetRegValue,                      // 260 SETREGVALUE
    BuiltinGetRegValue,                      // 261 GETREGVALUE
    BuiltinGetRegValueType,                  // 262 GETREGVALUETYPE
    unsupported_function<263>,               // 263 REGSAVECE
    BuiltinWritePrivateProfileString,        // 264 WRITEPRIVATEPROFILESTRING
    unsupported_function<265>,               // 265 SNMPGET
    unsupported_function<266>,               // 266 ZLTCHANNELSET
    unsupported_function<267>,               // 267 ZLTMODULESET
    unsupported_function<268>,               // 268 ZLTINSTSET
    BuiltinCheckESign,                       // 269 CHECKESIGN
    unsupported_function<270>,               // 270 PDFCREATE
    BuiltinGetCursorX,                       // 271 GETCURSORX
    BuiltinGetCursorY,                       // 272 GETCURSORY
    unsupported_function<273>,               // 273 ZLTINSTGET
    BuiltinDBCursorOpen,                     // 274 DBCURSOROPEN
    BuiltinDBCursorOpenSQL,                  // 275 DBCURSOROPENSQL
    BuiltinDBCursorClose,                    // 276 DBCURSORCLOSE
    BuiltinDBCursorNext,                     // 277 DBCURSORNEXT
    BuiltinDBCursorPrevious,                 // 278 DBCURSORPREVIOUS
    BuiltinDBCursorMoveTo,                   // 279 DBCURSORMOVETO
    BuiltinDBCursorCurrentRow,               // 280 DBCURSORCURRENTROW
    BuiltinDBCursorRowCount,                 // 281 DBCURSORROWCOUNT
    BuiltinDBCursorGetValue,                 // 282 DBCURSORGETVALUE
    BuiltinDBExecute,                        // 283 DBEXECUTE
    BuiltinDBSelect,                         // 284 DBSELECT
    BuiltinDBInsert,                         // 285 DBINSERT
    BuiltinDBUpdate,                         // 286 DBUPDATE
    BuiltinDBDelete,                         // 287 DBDELETE
    BuiltinSetTagValue,                      // 288 SETTAGVALUE
    BuiltinGetTagValue,                      // 289 GETTAGVALUE
    BuiltinDBCursorColumnCount,              // 290 DBCURSORCOLUMNCOUNT
    BuiltinDBCursorColumnInfo,               // 291 DBCURSORCOLUMNINFO
    unsupported_function<292>,               // 292 ZLTEXPORT
    BuiltinStrCompare,                       // 293 STRCOMPARE
    BuiltinStrCompareNoCase,                 // 294 STRCOMPARENOCASE
    BuiltinStrFromInt,                       // 295 STRFROMINT
    BuiltinStrFromReal,                      // 296 STRFROMREAL
    BuiltinSetTagDisplayUnit,                // 297 SETTAGDISPLAYUNIT
    BuiltinSetDisplayUnit,                   // 298 SETDISPLAYUNIT
    BuiltinStrFromTime,                      // 299 STRFROMTIME
    BuiltinGetDisplayWidth,                  // 300 GETDISPLAYHORIZONTALRESOLUTION
    BuiltinGetDisplayHeight,                 // 301 GETDISPLAYVERTICALRESOLUTION
    unsupported_function<302>,               // 302 ISAPPCHANGEDONSERVER
    unsupported_function<303>,               // 303 RELOADAPPFROMSERVER
    BuiltinRunGlobalProcedureOnServer,       // 304 RUNGLOBALPROCEDUREONSERVER
    BuiltinSetDecimalPoints,                 // 305 SETDECIMALPOINTS
    BuiltinResetDecimalPointsTable,          // 306 RESETDECIMALPOINTSTABLE
    BuiltinAutoFormat,                       // 307 AUTOFORMAT
    unsupported_function<308>,               // 308 QUABOGETONLINE
    unsupported_function<309>,               // 309 QUABOADDFILE
    unsupported_function<310>,               // 310 QUABOGETHST
    unsupported_function<311>,               // 311 QUABOGETCOUNT
    unsupported_function<312>,               // 312 QUABOGETSAMPLESCOUNT
    unsupported_function<313>,               // 313 QUABOGETAMP
    unsupported_function<314>,               // 314 QUABOGETXSPEED
    unsupported_function<315>,               // 315 QUABOGETRPM
    unsupported_function<316>,               // 316 QUABOGETTS
    unsupported_function<317>,               // 317 QUABOGETX0
    unsupported_function<318>,               // 318 QUABOGETDELTAX
    BuiltinRunGlobalProcedureOnTrigger,      // 319 RUNGLOBALPROCEDUREONTRIGGER
    BuiltinRunGlobalProcedureOnTrue,         // 320 RUNGLOBALPROCEDUREONTRUE
    BuiltinRunGlobalProcedureOnFalse,        // 321 RUNGLOBALPROCEDUREONFALSE
    unsupported_function<322>,               // 322 SNMPSET
    BuiltinSecureViewerReload,               // 323 SECUREVIEWERRELOAD
    BuiltinQXRecipeLoad,                     // 324 QXRECIPELOAD
    BuiltinQXRecipeSave,                     // 325 QXRECIPESAVE
    BuiltinQXRecipeSelectNextRecipe,         // 326 QXRECIPESELECTNEXTRECIPE
    BuiltinQXRecipeSelectPreviousRecipe,     // 327 QXRECIPESELECTPREVIOUSRECIPE
    BuiltinQXRecipeSelectRecipe,             // 328 QXRECIPESELECTRECIPE
    BuiltinQXRecipeSelectUnit,               // 329 QXRECIPESELECTUNIT
    BuiltinQXRecipeGetMessage,               // 330 QXRECIPEGETMESSAGE
    BuiltinFileWriteMessage,                 // 331 FILEWRITEMESSAGE
    BuiltinFileReadMessage,                  // 332 FILEREADMESSAGE
    BuiltinFileWriteFields,                  // 333 FILEWRITEFIELDS
    BuiltinFileReadFields,                   // 334 FILEREADFIELDS
    BuiltinLookupLoad,                       // 335 LOOKUPLOAD
    BuiltinLookupGet,                        // 336 LOOKUPGET
    BuiltinLookupContains,                   // 337 LOOKUPCONTAINS
    BuiltinShowInplaceInput,                 // 338 SHOWINPLACEINPUT
    BuiltinQXRecipeDelete,                   // 339 QXRECIPEDELETE
    BuiltinShowMessageBox,                   // 340 SHOWMESSAGEBOX
    BuiltinGetUserFullName,                  // 341 GETUSERFULLNAME
    BuiltinExportSecuritySystem,             // 342 EXPORTSECURITYSYSTEM
    BuiltinImportSecuritySystem,             // 343 IMPORTSECURITYSYSTEM
    BuiltinCheckSecurityLevel,               // 344 CHECKSECURITYLEVEL
    BuiltinSetLanguage,                      // 345 SETLANGUAGE
    BuiltinSetLanguageSyncViewerInternalUse, // 346 SETLANGUAGESYNCVIEWERINTERNALUSE
    BuiltinSaveScreenShot,                   // 347 SAVESCREENSHOT
    BuiltinRunGlobalProcedureAsync,          // 348 RUNGLOBALPROCEDUREASYNC
    BuiltinRunGlobalProcedureAsyncGetStatus, // 349 RUNGLOBALPROCEDUREASYNCGETSTATUS
    BuiltinGetSecuritySystemStatus,          // 350 GETSECURITYSYSTEMSTATUS
    BuiltinGetPerformanceMetric,             // 351 GETPERFORMANCEMETRIC
    BuiltinTranslationLoad,                  // 352 TRANSLATIONLOAD
    unsupported_function<353>,               // 353 TAGSDBADDTAG
    unsupported_function<354>,               // 354 TAGSDBREMOVETAG
    unsupported_function<355>,               // 355 TAGSDBSETTAGPROPERTY
    unsupported_function<356>,               // 356 IMPORTXML
    unsupported_function<357>,               // 357 GETAPPVERSION
    unsupported_function<358>,               // 358 TAGSDBGETTAGCOUNT
    unsupported_function<359>,               // 359 TAGSDBGETFIRSTTAG
    unsupported_function<360>,               // 360 TAGSDBGETNEXTTAG
    unsupported_function<361>,               // 361 TAGSDBREMOVEALARM
    unsupported_function<362>,               // 362 TAGSDBSETALARM
    unsupported_function<363>,               // 363 TAGSDBGETALARM
    unsupported_function<364>,               // 364 TAGSDBREMOVETREND
    unsupported_function<365>,               // 365 TAGSDBSETTREND
    unsupported_function<366>,               // 366 TAGSDBGETTREND
    unsupported_function<367>,               // 367 TAGSDBBEGINEDIT
    unsupported_function<368>,               // 368 TAGSDBENDEDIT
    unsupported_function<369>,               // 369 TAGSDBADDCLASS
    unsupported_function<370>,               // 370 TAGSDBREMOVECLASS
    unsupported_function<371>,               // 371 TAGSDBADDCLASSMEMBER
    unsupported_function<372>,               // 372 TAGSDBREMOVECLASSMEMBER
    unsupported_function<373>,               // 373 TAGSDBGETTAGPROPERTY
    unsupported_function<374>,               // 374 TAGSDBGETCLASSMEMBER
    unsupported_function<375>,               // 375 TAGSDBGETFIRSTCLASS
    unsupported_function<376>,               // 376 TAGSDBGETNEXTCLASS
    unsupported_function<377>,               // 377 TAGSDBGETFIRSTCLASSMEMBER
    unsupported_function<378>,               // 378 TAGSDBGETNEXTCLASSMEMBER
    unsupported_function<379>,               // 379 TAGSDBGETCLASSMEMBERCOUNT
    not_available<380>,                      // 380 (no function)
    unsupported_function<381>,               // 381 EXECUTECUSTOMCALL
    unsupported_function<382>,               // 382 SETTIMEZONE
    BuiltinGetTimeZone,                      // 383 GETTIMEZONE
    BuiltinGetTimeZoneCount,                 // 384 GETTIMEZONECOUNT
    BuiltinGetUtc,                           // 385 GETUTC
    BuiltinUtc2DateTime,                     // 386 UTC2DATETIME
    BuiltinDateTime2Utc,                     // 387 DATETIME2UTC
    BuiltinGetAlarmCount,                    // 388 GETALARMCOUNT
    BuiltinGetAlarmInfo,                     // 389 GETALARMINFO
    BuiltinTranslationLookupLoad,            // 390 TRANSLATIONLOOKUPLOAD
    BuiltinTranslationLookupGet,             // 391 TRANSLATIONLOOKUPGET
    BuiltinTranslationLookupClose,           // 392 TRANSLATIONLOOKUPCLOSE
    BuiltinGetLastESignUser,                 // 393 GETLASTESIGNUSER
};

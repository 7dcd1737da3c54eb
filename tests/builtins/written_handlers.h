// The built-in functions whose handlers are written, by catalogue number (-1 the FOR
// step). Writing a handler adds its number here: the sweep then calls it with every kind
// of argument, and the placeholder test stops expecting its "not available" answer.
#pragma once

struct CWrittenHandler {
    int number;
    // IF hands back a copy of an argument, whatever its type.
    bool copies_an_argument = false;
    // Starts asynchronous runs, which trace on threads of their own: the sweep waits for
    // them to end before it takes a call's trace.
    bool starts_runs = false;
};

inline constexpr CWrittenHandler written_handlers[] = {
    {-1},      // FOR step
    {0, true}, // IF
    {1},       // TRUE
    {2},       // FALSE
    {3},       // ABS
    {4},       // MOD
    {5},       // SQRT
    {6},       // ROUND
    {7},       // TRUNC
    {8},       // DIV
    {9},       // AVG
    {10},      // MIN
    {11},      // MAX
    {12},      // RAND
    {13},      // PI
    {14},      // TAN
    {15},      // COT
    {16},      // SIN
    {17},      // COS
    {18},      // ATAN
    {19},      // ASIN
    {20},      // ACOS
    {21},      // LOG10
    {22},      // EXP
    {23},      // LOG
    {24},      // POW
    {25},      // STR
    {26},      // NUM
    {74},      // FILECOPY
    {75},      // FILEDELETE
    {76},      // FILERENAME
    {77},      // FINDFILE
    {92},      // FILELENGTH
    {140},     // SETBIT
    {141},     // RESETBIT
    {142},     // GETBIT
    {160},     // SWAP16
    {161},     // SWAP32
    {167},     // GETFILETIME
    {168},     // GETFILEATTRIBUTES
    {171},     // GETLINE
    {186},     // FINDPATH
    {187},     // DELETEOLDERFILES
    {218},     // FILEWRITE
    {233},     // DIRCREATE
    {234},     // DIRDELETE
    {235},     // DIRRENAME
    {236},     // DIRLENGTH
    {245},     // RGBCOLOR
    {246},     // RGBCOMPONENT
    {251},     // TOGGLE
    {304},     // RUNGLOBALPROCEDUREONSERVER
    // The text functions and number formatting.
    {36},  // NCOPY
    {43},  // FORMAT
    {60},  // ASC2STR
    {61},  // STRSTR
    {62},  // STRLEN
    {63},  // STRUPPER
    {64},  // STRLOWER
    {65},  // STRLEFT
    {66},  // STRRIGHT
    {67},  // STRTRIM
    {88},  // STRSTRPOS
    {103}, // STR2ASC
    {108}, // STRRCHR
    {143}, // VALUETOCHAR
    {144}, // CHARTOVALUE
    {145}, // VALUEWTOCHAR
    {146}, // CHARTOVALUEW
    {215}, // STRTRIMALL
    {221}, // STRGETELEMENT
    {222}, // STRSETELEMENT
    {293}, // STRCOMPARE
    {294}, // STRCOMPARENOCASE
    {295}, // STRFROMINT
    {296}, // STRFROMREAL
    {331}, // FILEWRITEMESSAGE
    {332}, // FILEREADMESSAGE
    {333}, // FILEWRITEFIELDS
    {334}, // FILEREADFIELDS
    {335}, // LOOKUPLOAD
    {336}, // LOOKUPGET
    {337}, // LOOKUPCONTAINS
    // The viewer requests.
    {34},  // CLOSE
    {46},  // PRINTWINDOW
    {70},  // VIEWERPOSTMESSAGE
    {73},  // ISSCREENOPEN
    {101}, // RDFILEN
    {139}, // ISVIEWERINFOCUS
    {154}, // SETVIEWERINFOCUS
    {155}, // XGET
    {156}, // XSET
    {157}, // XRUN
    {158}, // ISSCREENOPEN2
    {163}, // POSTKEY
    {178}, // KEYPAD
    {203}, // PRINTSETUP
    {223}, // OPENPREVIOUS
    {243}, // GETSCRINFO
    {271}, // GETCURSORX
    {272}, // GETCURSORY
    {323}, // SECUREVIEWERRELOAD
    {338}, // SHOWINPLACEINPUT
    {340}, // SHOWMESSAGEBOX
    {347}, // SAVESCREENSHOT
    {351}, // GETPERFORMANCEMETRIC
    // Screens, display, keyboard, and the functions not carried out.
    {33},  // OPEN
    {47},  // ZLTGETTYPE
    {48},  // ZLTGETLABELUNIT
    {49},  // USER1
    {50},  // USER2
    {51},  // USER3
    {52},  // USER4
    {53},  // USER5
    {54},  // USER6
    {55},  // USER7
    {56},  // USER8
    {72},  // APPSENDKEYS
    {78},  // INFODISKFREE
    {86},  // BEGINCRITICALSECTION
    {87},  // ENDCRITICALSECTION
    {89},  // SETAPPPATH
    {99},  // DISABLEMATH
    {100}, // ENABLEMATH
    {102}, // CLEANREADQUEUE
    {104}, // EXITWINDOWS
    {110}, // ODBCOPEN
    {111}, // ODBCCLOSE
    {112}, // ODBCBINDCOL
    {113}, // ODBCUNBINDCOL
    {114}, // ODBCSETFILTER
    {115}, // ODBCSETSORT
    {116}, // ODBCQUERY
    {117}, // ODBCINSERT
    {118}, // ODBCDELETE
    {119}, // ODBCUPDATE
    {120}, // ODBCMOVE
    {121}, // ODBCMOVEFIRST
    {122}, // ODBCMOVELAST
    {123}, // ODBCMOVENEXT
    {124}, // ODBCMOVEPREV
    {125}, // ODBCCANAPPEND
    {126}, // ODBCCANTRANSACT
    {127}, // ODBCCANUPDATE
    {128}, // ODBCISBOF
    {129}, // ODBCISEOF
    {130}, // ODBCISDELETED
    {131}, // ODBCBEGINTRANS
    {132}, // ODBCCOMMITTRANS
    {133}, // ODBCROLLBACK
    {134}, // ODBCEXECUTESQL
    {135}, // ODBCISFIELDNULL
    {136}, // ODBCISFIELDNULLABLE
    {137}, // ODBCSETFIELDNULL
    {138}, // CLOSESPLASHWINDOW
    {151}, // GETAPPHORIZONTALRESOLUTION
    {152}, // GETAPPVERTICALRESOLUTION
    {170}, // SENDKEYOBJECT
    {172}, // SETVIEWERPOS
    {185}, // DIALUPTOCE
    {193}, // DIALGETSERVERIP
    {195}, // PHONEDIALUP
    {196}, // PHONEHANGUP
    {197}, // PHONESTATUS
    {198}, // PHONEENABLELISTEN
    {199}, // PHONEDISABLELISTEN
    {204}, // ZLTSETCHANNELALARM
    {205}, // ZLTSTARTSCAN
    {206}, // ZLTSTOPSCAN
    {207}, // ZLTFORMATPCCARD
    {208}, // ZLTGETERRORSTRING
    {216}, // ZLTGETDEVICESTATUS
    {217}, // ZLTRESETDEVICESTATUS
    {220}, // SETKEYBOARDLANGUAGE
    {254}, // GETBATTERYLEVEL
    {255}, // GETBATTERYSTATUS
    {263}, // REGSAVECE
    {265}, // SNMPGET
    {266}, // ZLTCHANNELSET
    {267}, // ZLTMODULESET
    {268}, // ZLTINSTSET
    {270}, // PDFCREATE
    {273}, // ZLTINSTGET
    {292}, // ZLTEXPORT
    {297}, // SETTAGDISPLAYUNIT
    {298}, // SETDISPLAYUNIT
    {300}, // GETDISPLAYHORIZONTALRESOLUTION
    {301}, // GETDISPLAYVERTICALRESOLUTION
    {302}, // ISAPPCHANGEDONSERVER
    {303}, // RELOADAPPFROMSERVER
    {305}, // SETDECIMALPOINTS
    {306}, // RESETDECIMALPOINTSTABLE
    {307}, // AUTOFORMAT
    {308}, // QUABOGETONLINE
    {309}, // QUABOADDFILE
    {310}, // QUABOGETHST
    {311}, // QUABOGETCOUNT
    {312}, // QUABOGETSAMPLESCOUNT
    {313}, // QUABOGETAMP
    {314}, // QUABOGETXSPEED
    {315}, // QUABOGETRPM
    {316}, // QUABOGETTS
    {317}, // QUABOGETX0
    {318}, // QUABOGETDELTAX
    {322}, // SNMPSET
    {353}, // TAGSDBADDTAG
    {354}, // TAGSDBREMOVETAG
    {355}, // TAGSDBSETTAGPROPERTY
    {356}, // IMPORTXML
    {357}, // GETAPPVERSION
    {358}, // TAGSDBGETTAGCOUNT
    {359}, // TAGSDBGETFIRSTTAG
    {360}, // TAGSDBGETNEXTTAG
    {361}, // TAGSDBREMOVEALARM
    {362}, // TAGSDBSETALARM
    {363}, // TAGSDBGETALARM
    {364}, // TAGSDBREMOVETREND
    {365}, // TAGSDBSETTREND
    {366}, // TAGSDBGETTREND
    {367}, // TAGSDBBEGINEDIT
    {368}, // TAGSDBENDEDIT
    {369}, // TAGSDBADDCLASS
    {370}, // TAGSDBREMOVECLASS
    {371}, // TAGSDBADDCLASSMEMBER
    {372}, // TAGSDBREMOVECLASSMEMBER
    {373}, // TAGSDBGETTAGPROPERTY
    {374}, // TAGSDBGETCLASSMEMBER
    {375}, // TAGSDBGETFIRSTCLASS
    {376}, // TAGSDBGETNEXTCLASS
    {377}, // TAGSDBGETFIRSTCLASSMEMBER
    {378}, // TAGSDBGETNEXTCLASSMEMBER
    {379}, // TAGSDBGETCLASSMEMBERCOUNT
    {381}, // EXECUTECUSTOMCALL
    {382}, // SETTIMEZONE
    // Clock, time-zone and date-format functions.
    {38},  // GETCLOCK
    {39},  // DATETIME2CLOCK
    {40},  // CLOCKGETDATE
    {41},  // CLOCKGETTIME
    {42},  // CLOCKGETDAYOFWEEK
    {57},  // HOUR2CLOCK
    {58},  // SETSYSTEMDATE
    {59},  // SETSYSTEMTIME
    {149}, // SETDATEFORMAT
    {299}, // STRFROMTIME
    {383}, // GETTIMEZONE
    {384}, // GETTIMEZONECOUNT
    {385}, // GETUTC
    {386}, // UTC2DATETIME
    {387}, // DATETIME2UTC
    // Translation and language functions.
    {96},  // SETTRANSLATIONFILE
    {345}, // SETLANGUAGE
    {346}, // SETLANGUAGESYNCVIEWERINTERNALUSE
    {352}, // TRANSLATIONLOAD
    {390}, // TRANSLATIONLOOKUPLOAD
    {391}, // TRANSLATIONLOOKUPGET
    {392}, // TRANSLATIONLOOKUPCLOSE
    // INI and registry functions.
    {153}, // GETPRIVATEPROFILESTRING
    {264}, // WRITEPRIVATEPROFILESTRING
    {260}, // SETREGVALUE
    {261}, // GETREGVALUE
    {262}, // GETREGVALUETYPE
    {188}, // ISACTIVEXREG
    {202}, // SETWEBCONFIG
    // Script functions.
    {244},              // RUNVBSCRIPT
    {319},              // RUNGLOBALPROCEDUREONTRIGGER
    {320},              // RUNGLOBALPROCEDUREONTRUE
    {321},              // RUNGLOBALPROCEDUREONFALSE
    {348, false, true}, // RUNGLOBALPROCEDUREASYNC
    {349},              // RUNGLOBALPROCEDUREASYNCGETSTATUS
    // System, process and window functions.
    {37},  // WINEXEC
    {219}, // WINEXECISRUNNING
    {44},  // SHUTDOWN
    {68},  // APPISRUNNING
    {69},  // APPPOSTMESSAGE
    {71},  // APPACTIVATE
    {35},  // PLAY
    {30},  // TRACE
    {31},  // EXT
    {105}, // GETOS
    {150}, // GETCOMPUTERNAME
    {91},  // GETTICKCOUNT
    {93},  // NOINPUTTIME
    {84},  // WAIT
    {80},  // INFORESOURCES
    {79},  // INFOAPPDIR
    {230}, // GETAPPPATH
    {82},  // INFOAPPHSTDIR
    {83},  // INFOAPPALRDIR
    {85},  // DBVERSION
    {81},  // VOXTANEVERSION
    {107}, // PRODUCTVERSION
    {109}, // GETPELAGRIMPATH
    {162}, // GETPRODUCTPATH
    {147}, // SETAPPHSTPATH
    {148}, // SETAPPALARMPATH
    {200}, // GETMEMORYCE
    {201}, // GETFREEMEMORYCE
};

inline bool is_written_handler(int number) {
    for (const CWrittenHandler& handler : written_handlers)
        if (handler.number == number)
            return true;
    return false;
}

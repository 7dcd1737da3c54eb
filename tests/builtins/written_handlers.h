// The built-in functions whose handlers are written, by catalogue number (-1 the FOR
// step). Writing a handler adds its number here: the sweep then calls it with every kind
// of argument, and the placeholder test stops expecting its "not available" answer.
#pragma once

struct CWrittenHandler {
    int number;
    // IF hands back a copy of an argument, whatever its type.
    bool copies_an_argument = false;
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
};

inline bool is_written_handler(int number) {
    for (const CWrittenHandler& handler : written_handlers)
        if (handler.number == number)
            return true;
    return false;
}

// The automation values that the script libraries and their callers pass to each
// other: VARIANT, the length-prefixed BSTR text, the EXCEPINFO record of a script error,
// and the per-thread COM apartment count that the script callers keep balanced. No COM
// exists here; these are the records and the few services the callers rely on.
//
//   VARIANT value; VariantInit(&value);
//   value.vt = VT_BSTR; value.bstrVal = SysAllocString(u"text");
//   VariantClear(&value);
#pragma once

#include <cstdint>

using VARTYPE = uint16_t;
using BSTR = char16_t*;
using HRESULT = int32_t;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_BYREF = 0x4000,
};

inline constexpr int16_t VARIANT_TRUE = -1;
inline constexpr int16_t VARIANT_FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

struct VARIANT {
    VARTYPE vt;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t reserved3;
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int64_t llVal;
        uint64_t ullVal;
        float fltVal;
        double dblVal;
        double date;
        int16_t boolVal;
        int32_t scode;
        BSTR bstrVal;
        void* punkVal;
        void* byref;
    };
};

// The error record a script library hands to an error callback.
struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    int32_t scode;
};

// A new text with its length in front; null only when memory is out. A null text
// gives the empty text.
BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

// VT_EMPTY; VariantClear frees what the value owns (a BSTR) and leaves it VT_EMPTY.
void VariantInit(VARIANT* value);
void VariantClear(VARIANT* value);

namespace platform {

// The calling thread's COM apartment: the first initialisation answers S_OK and is
// balanced by one uninitialize_com; while the apartment is initialised a further one
// answers S_FALSE and needs no balance (the script callers uninitialise only after
// S_OK). `apartment_threaded` chooses the model; a later call of the other model still
// answers S_FALSE.
HRESULT initialize_com(bool apartment_threaded);
void uninitialize_com();
// How often the calling thread's apartment is initialised now (0 when not).
int com_initialisation_count();

} // namespace platform

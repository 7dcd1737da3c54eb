// BSTR texts on the C heap with their length in front, VARIANT clearing and the
// per-thread apartment count.
#include "platform/ole_automation.h"

#include <cstdlib>
#include <cstring>

namespace {

// The length in bytes is stored in the 4 bytes before the text.
constexpr size_t prefix_size = sizeof(uint32_t);

// Stays 0 or 1 on each thread, since a repeated initialisation does not raise it.
thread_local int apartment_count = 0;

} // namespace

// Copies by count, so zeros inside `text` are kept; a null `text` with a non-zero length gives
// that many zero characters.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    auto* block = static_cast<unsigned char*>(
        std::malloc(prefix_size + (static_cast<size_t>(length) + 1) * sizeof(char16_t)));
    if (block == nullptr)
        return nullptr;
    // The prefix leaves out the terminator: u"text" has length 4, so it stores 8, while the block
    // takes 4 + 10 = 14 bytes.
    const uint32_t bytes = length * static_cast<uint32_t>(sizeof(char16_t));
    std::memcpy(block, &bytes, prefix_size);
    auto* out = reinterpret_cast<char16_t*>(block + prefix_size);
    if (text != nullptr && length > 0)
        std::memcpy(out, text, bytes);
    else if (length > 0)
        std::memset(out, 0, bytes);
    out[length] = 0;
    return out;
}

BSTR SysAllocString(const char16_t* text) {
    uint32_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    return SysAllocStringLen(text, length);
}

// Steps back over the prefix to the address malloc returned, so `text` must be the start of a text
// allocated here, or null.
void SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(reinterpret_cast<unsigned char*>(text) - prefix_size);
}

// Reads the prefix instead of scanning for a zero, so embedded zeros count; null gives 0.
uint32_t SysStringLen(BSTR text) {
    if (text == nullptr)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - prefix_size, prefix_size);
    return bytes / static_cast<uint32_t>(sizeof(char16_t));
}

void VariantInit(VARIANT* value) {
    if (value == nullptr)
        return;
    std::memset(value, 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

// Reads `vt` first, so the value must already be initialised. The reset drops the freed pointer,
// which makes a second clear harmless.
void VariantClear(VARIANT* value) {
    if (value == nullptr)
        return;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    VariantInit(value);
}

namespace platform {

HRESULT initialize_com(bool) {
    if (apartment_count > 0)
        return S_FALSE;
    apartment_count = 1;
    return S_OK;
}

// A call at 0 changes nothing, so the count cannot go negative.
void uninitialize_com() {
    if (apartment_count > 0)
        --apartment_count;
}

int com_initialisation_count() {
    return apartment_count;
}

} // namespace platform

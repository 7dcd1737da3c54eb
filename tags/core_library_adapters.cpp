// The tracer and the translator handed to the core library.
#include "tags/core_library_adapters.h"

#include "exports/vx.h"

namespace VoxTaneInterfaces {

namespace {
constexpr int translation_buffer_size = 1025;
}

void CTracer::Trace(const char16_t* text) {
    VXTrace(text != nullptr ? text : u"");
}

void CTranslator::Translate(const char16_t* text, std::u16string* out) {
    if (out == nullptr)
        return;
    char16_t buffer[translation_buffer_size] = {};
    VXTranslate(text != nullptr ? text : u"", buffer, translation_buffer_size);
    *out = buffer;
}

} // namespace VoxTaneInterfaces

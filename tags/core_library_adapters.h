// The objects that the runtime hands to the security and localisation core library so
// that it can call back: the security callback (tags/security_callback.h), the tag
// access (tags/tag_access.h), and here the tracer and the translator. Start-up creates
// them and hands over callback, translator and tracer; DBOpen hands over the tag access
// with the callback when it opens the security context.
//
//   tracer.Trace(u"Security: context opened");            // a trace line
//   std::u16string out;  translator.Translate(u"Start", &out);
#pragma once

#include "platform/security_interfaces.h"
#include "tags/security_callback.h"
#include "tags/tag_access.h"

namespace VoxTaneInterfaces {

class CTracer final : public ITracer {
public:
    // Hands the text to VXTrace.
    void Trace(const char16_t* text) override;
};

class CTranslator final : public ITranslator {
public:
    // The text translated by VXTranslate (at most 1024 characters) into `out`.
    void Translate(const char16_t* text, std::u16string* out) override;
};

} // namespace VoxTaneInterfaces

// The "{expression}" text expansion and the listing of the tags its fields read.
#include "script/text_expansion.h"

#include "exports/mt.h"
#include "exports/vx.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "script/internal_compile.h"
#include "script/math_value.h"
#include "script/script_runtime.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Replaces each braced expression in a text by its value, or lists the variables such expressions
// read. ExpandExpressionFields takes the source into a work text, then copies plain characters and
// hands each field to build_field_text, which compiles it into a block, executes it and formats
// the result. Translation happens before or after this, as the resolve order says. GetVarsInString
// compiles the fields in the same way but does not execute them, and works in the runtime's shared
// buffer, so it needs RuntimeLock.
constexpr int expression_buffer_size = static_cast<int>(CThreadContext::expression_buffer_size);
// The least work length of an expansion, and the field length of the tag listing.
constexpr int minimum_work_length = 2049;
constexpr uint16_t good_quality = 192;

// Both bits of 192 must be set: 216 passes, 64 does not.
bool good(const CMathValue& value) {
    return (value.quality & good_quality) == good_quality;
}

// The buffers of one expansion: the calling thread's when no expansion of that thread is
// under way, else (a field's expression wrote a tag whose event message expands again)
// buffers of its own, released at its end.
class CExpansionBuffers {
public:
    CExpansionBuffers() {
        CThreadContext* context = GetCallingThreadContext();
        if (context != nullptr && !context->expansion_in_use) {
            context_ = context;
            context_->expansion_in_use = true;
            expression = context_->expression_buffer.data();
            work = &context_->expansion_work_text;
            field = &context_->expansion_text;
            return;
        }
        own_ = std::make_unique<Own>();
        expression = own_->expression.data();
        work = &own_->work;
        field = &own_->field;
    }
    // A nested expansion has no context_ here, so it leaves the flag of the outer one set.
    ~CExpansionBuffers() {
        if (context_ != nullptr)
            context_->expansion_in_use = false;
    }
    // A copy would clear the in-use flag a second time, perhaps while another expansion holds the
    // thread's buffers.
    CExpansionBuffers(const CExpansionBuffers&) = delete;
    CExpansionBuffers& operator=(const CExpansionBuffers&) = delete;

    uint8_t* expression = nullptr;
    std::u16string* work = nullptr;
    std::u16string* field = nullptr;

private:
    struct Own {
        std::array<uint8_t, CThreadContext::expression_buffer_size> expression{};
        std::u16string work;
        std::u16string field;
    };
    CThreadContext* context_ = nullptr;
    std::unique_ptr<Own> own_;
};

void append_value(std::u16string& field, const CMathValue& value,
                  const CExpansionOptions& options) {
    switch (value.type) {
    case 0:
    case 1:
        field += platform::Format(u"%d", value.payload.integer);
        break;
    case 2:
        // A decimals value of 0 or more wins over use_decimal_points: with 2, the real 3.14159 is
        // written as 3.14.
        if (options.decimals >= 0) {
            field += platform::Format(u"%.*f", options.decimals, value.payload.real);
        } else if (options.use_decimal_points != 0) {
            char16_t text[expression_max_text + 1] = {};
            VXFormatValueUsingDecimalPoints(value.payload.real, text, expression_max_text + 1, -1);
            field += text;
        } else {
            field += platform::Format(u"%f", value.payload.real);
        }
        break;
    case 3: {
        const char16_t* text = value.payload.text;
        // The search is bounded, so a text that fills its whole length without a terminator is
        // still read within its limit.
        const char16_t* end = std::find(text, text + expression_max_text, u'\0');
        field.append(text, end);
        break;
    }
    default: // no value
        break;
    }
}

// The text of one field: `expression` is terminated in place and `width` is the length
// of the field in the source, braces included.
void build_field_text(std::u16string& field, const char16_t* expression, size_t width,
                      size_t work_length, uint8_t* block, const CExpansionOptions& options) {
    field.clear();
    // A field that does not compile gets neither value nor marks, just the filling at the end:
    // "{a+}" becomes four spaces, or nothing with no_fill.
    if (CompileInternal(expression, block, expression_buffer_size) == 0) {
        CMathValue value;
        std::memset(&value, 0, sizeof value);
        const std::u16string_view text(expression);
        // A field that starts with "//" is not executed; its good quality keeps the question marks
        // away.
        if (text.size() >= 2 && text.starts_with(u"//")) {
            value.type = 3;
            value.quality = good_quality;
        } else {
            MTExecute(block, &value, 0, 0, options.task, options.screen);
        }
        if (options.field_marks != 0) {
            field += u"{$$$";
            field += text;
            field += u':';
        }
        if (!good(value) && options.mark_bad != 0)
            field += u"????????";
        else
            append_value(field, value, options);
        // The closing mark is left out when it would bring the field to the work length or beyond.
        if (options.field_marks != 0 && field.size() + 4 < work_length)
            field += u"$$$}";
    }
    // Keeps the columns of the source: "{abc}" with the value 7 becomes "7" and four spaces. A
    // longer value is not cut.
    if (options.no_fill == 0 && field.size() < width)
        field.append(width - field.size(), u' ');
}

} // namespace

int ExpandExpressionFields(const char16_t* source, char16_t* destination, int size,
                           const CExpansionOptions& options) {
    if (source == nullptr || destination == nullptr)
        return 0;
    if (size <= 0)
        return 1;
    std::fill(destination, destination + size, u'\0');

    CExpansionBuffers buffers;
    std::u16string& work = *buffers.work;
    // A size of 100 gives 2049, a size of 4000 gives 4001. The sum is taken in 64 bits because the
    // largest int plus 1 would overflow.
    const size_t n = static_cast<size_t>(std::max<int64_t>(int64_t{size} + 1, minimum_work_length));
    work.reserve(n + 9);
    buffers.field->reserve(n + 9);

    const bool translate_first = options.translate != 0 && VXGetResolveOrderTranslate() > 0;
    if (translate_first) {
        work.assign(n + 1, u'\0');
        VXTranslate(source, work.data(), static_cast<int>(n + 1));
        // Cut to the translated length, since the loop below takes work.size() as the end of the
        // text.
        work.resize(std::char_traits<char16_t>::length(work.data()));
    } else {
        const char16_t* end = source;
        while (static_cast<size_t>(end - source) < n && *end != u'\0')
            ++end;
        work.assign(source, end);
    }

    // The last place is kept for the terminator.
    const size_t limit = static_cast<size_t>(size) - 1;
    size_t w = 0;
    size_t r = 0;
    while (w < limit && r < work.size()) {
        if (work[r] != u'{') {
            destination[w++] = work[r++];
            continue;
        }
        const size_t search_end = std::min(work.size(), r + 1 + n);
        const size_t close = work.find(u'}', r + 1);
        // A brace without its partner within reach ends the expansion; what was written before it
        // stays and the call still returns 1.
        if (close == std::u16string::npos || close >= search_end)
            break;
        // The expression is compiled from the work text itself, cut at its "}" for the
        // while.
        work[close] = u'\0';
        // The width counts both braces: for "{a+b}" at 0 the closing brace is at 4, which gives 5.
        build_field_text(*buffers.field, work.data() + r + 1, close - r + 1, n, buffers.expression,
                         options);
        work[close] = u'}';

        const std::u16string& field = *buffers.field;
        const size_t room = limit - w;
        const size_t taken = std::min(room, field.size());
        std::copy(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(taken),
                  destination + w);
        w += taken;
        // The field was cut, so the destination is full.
        if (taken < field.size())
            break;
        r = close + 1;
    }
    destination[w] = u'\0';

    // The translation goes through the work text and is cut to the destination's limit; zeros then
    // overwrite the rest of the untranslated text.
    if (options.translate != 0 && !translate_first) {
        work.assign(n + 1, u'\0');
        VXTranslate(destination, work.data(), static_cast<int>(n));
        const size_t length = std::min(std::char_traits<char16_t>::length(work.data()), limit);
        std::copy(work.data(), work.data() + length, destination);
        std::fill(destination + length, destination + size, u'\0');
    }
    return 1;
}

int GetVarsInString(const char16_t* text, CVar* vars, int maximum, int* count,
                    const char16_t* screen) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (text == nullptr || count == nullptr)
        return 0;
    *count = 0;
    // Without an array the call succeeds only if no variables were asked for.
    if (vars == nullptr)
        return maximum > 0 ? 0 : 1;

    std::unique_ptr<uint8_t[]>& shared = ScriptRuntime().m_scratchBuffer;
    if (!shared)
        shared.reset(new uint8_t[CScriptRuntime::scratch_buffer_size]);
    std::u16string field;
    for (size_t i = 0; text[i] != u'\0' && *count < maximum; ++i) {
        if (text[i] != u'{')
            continue;
        size_t close = i + 1;
        while (close - (i + 1) < minimum_work_length && text[close] != u'\0' && text[close] != u'}')
            ++close;
        // A field of 2048 characters passes; one of 2049 or without a closing brace fails the
        // call, while count keeps what was listed so far.
        if (close - (i + 1) >= minimum_work_length || text[close] != u'}')
            return 0;
        field.assign(text + i + 1, text + close);
        // A field that does not compile is passed over and the listing goes on.
        if (CompileInternal(field.c_str(), shared.get(), expression_buffer_size) == 0) {
            int listed = 0;
            // The fields fill the array one after another; the clamp below keeps count within
            // maximum, and so the next start position inside the array.
            MTListVarsExt(shared.get(), &listed, vars + *count, maximum - *count, screen);
            *count += std::clamp(listed, 0, maximum - *count);
        }
        i = close;
    }
    return 1;
}

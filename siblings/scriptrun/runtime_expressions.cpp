// The expressions of the script-run library's instances, carried out by the runtime's
// expression compiler and executor, and the tag writes, all through the exports.
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "siblings/scriptrun/script_libraries.h"

#include <string>
#include <vector>

namespace {

// Lets script code evaluate expressions, recognise function names and write tags by way of the
// runtime's exported functions. An expression is compiled into a local buffer, executed into a
// value record and converted to a script value; a tag is looked up by name and written by the
// value's kind. Failures come back as false with a text in `error`, which success leaves
// untouched.
constexpr int compiled_size = 8192;

// std::to_string gives only ASCII digits and a minus sign, so widening each char is enough.
std::u16string decimal(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

class CRuntimeExpressions final : public CScriptExpressions {
public:
    bool evaluate(std::u16string_view text, CScriptValue& value, std::u16string& error) override {
        const std::u16string expression(text);
        std::vector<unsigned char> compiled(compiled_size);
        int force = 1;
        const int code = MTCompile(expression.c_str(), compiled.data(), compiled_size, 0, &force);
        if (code != 0) {
            error =
                u"The expression does not compile (error " + decimal(code) + u"): " + expression;
            return false;
        }
        CMathValue* result = VXMallocMathValue();
        if (result == nullptr) {
            error = u"Out of memory";
            return false;
        }
        CMathValue* record = result;
        // Cleared beforehand, so that an execution which sets no type ends in the default case
        // below and not in a stale one.
        record->type = 0;
        record->quality = 192;
        MTExecute(compiled.data(), result, 0, 0, -1, nullptr);
        bool ok = true;
        switch (record->type) {
        case 1:
            value = CScriptValue::from_integer(record->payload.integer);
            break;
        case 2:
            value = CScriptValue::from_real(record->payload.real);
            break;
        case 3:
            value = CScriptValue::from_text(record->payload.text);
            break;
        default:
            error = u"The expression gives no value: " + expression;
            ok = false;
            break;
        }
        // Reached with or without a value; the record's payload must not be read after this.
        VXFreeMathValue(result);
        return ok;
    }

    bool is_function(std::u16string_view name) override {
        // The export takes a terminated text, which a string_view need not be, hence the copy.
        const std::u16string text(name);
        int number = 0;
        return MTIsFunctionName(text.c_str(), &number) != 0;
    }

    bool write_tag(std::u16string_view name, const CScriptValue& value,
                   std::u16string& error) override {
        const std::u16string text(name);
        CVar var{};
        // The tag is looked up before the value is examined, so an unknown tag is reported even
        // when the value is empty too.
        if (DBGetVarExt(&var, text.c_str(), nullptr) == 0) {
            error = u"Tag not found: '$" + text + u"'";
            return false;
        }
        switch (value.kind) {
        case CScriptValue::Kind::integer:
            VXWriteInt(&var, value.integer, -1);
            break;
        case CScriptValue::Kind::real:
            VXWriteDouble(&var, value.real, -1);
            break;
        case CScriptValue::Kind::text:
            VXWriteString(&var, value.text.c_str(), -1);
            break;
        // An empty value has no form to write: the tag keeps what it holds and the caller gets an
        // error.
        case CScriptValue::Kind::empty:
            error = u"The value written to '$" + text + u"' is empty";
            return false;
        }
        return true;
    }
};

} // namespace

CScriptExpressions& RuntimeScriptExpressions() {
    // Created on the first call and never deleted, so the reference stays valid even while other
    // static objects are destroyed at the end of the process.
    static CRuntimeExpressions* expressions = new CRuntimeExpressions();
    return *expressions;
}

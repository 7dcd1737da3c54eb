// The expressions of the script-run library's instances, carried out by the runtime.
#include "siblings/scriptrun/script_libraries.h"

namespace {

class CRuntimeExpressions final : public CScriptExpressions {
public:
    bool evaluate(std::u16string_view, CScriptValue&, std::u16string& error) override {
        error = u"The expression engine is not available";
        return false;
    }
    bool write_tag(std::u16string_view, const CScriptValue&, std::u16string& error) override {
        error = u"The expression engine is not available";
        return false;
    }
};

} // namespace

CScriptExpressions& RuntimeScriptExpressions() {
    static CRuntimeExpressions* expressions = new CRuntimeExpressions();
    return *expressions;
}

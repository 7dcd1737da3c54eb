// The script engine's statement level, run over a small evaluator of the expression
// texts it writes out (numbers, texts, $tags, the operators, parentheses), so that the
// statements, the variables as constants and the errors with their lines are seen
// apart from the expression engine.
#include "siblings/scriptrun/script_engine.h"

#include "platform/stop_request.h"

#include "tests/script/scoped_statement_budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace {

// Each code unit of 128 or more becomes one '?', so a surrogate pair gives two. The result has as
// many bytes as the text has code units, which the length check on a long constant relies on.
std::string narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The prefix makes the kind part of what a test compares: integer 1 is "i:1", real 1 is "r:1" and
// text 1 is "t:1", so a result with the right value but the wrong type still fails.
std::string shown(const CScriptValue& value) {
    switch (value.kind) {
    case CScriptValue::Kind::empty:
        return "empty";
    case CScriptValue::Kind::integer:
        return "i:" + std::to_string(value.integer);
    case CScriptValue::Kind::real: {
        char buffer[64];
        // %g keeps six significant digits, so 2147483648.0 shows as 2.14748e+09. Expected results
        // for reals must be written in that rounded form.
        std::snprintf(buffer, sizeof buffer, "r:%g", value.real);
        return buffer;
    }
    case CScriptValue::Kind::text:
        return "t:" + narrow(value.text);
    }
    return "?";
}

// Evaluates the fully bracketed texts the engine writes: integer and real constants,
// "text" constants, $tags, + - * / = <> < > <= >=, AND OR XOR NOT, prefix minus.
class CTextExpressions final : public CScriptExpressions {
public:
    // The key is the whole name as the engine passes it, with the index already a number, such as
    // "Level[2]". Lookup is case-sensitive.
    std::map<std::u16string, CScriptValue> tags;
    // Every text handed to evaluate, in order and including those that fail. It is not cleared
    // between calls.
    std::vector<std::u16string> texts;
    // Runs after each tag write, as the event scripts of a tag run inside its write.
    std::function<void(std::u16string_view name)> after_write;

    // Resets the parser state, then descends from parse_compare through logic, sums, products and
    // signs to parse_primary. Nothing throws on a bad text: the parse functions clear ok_ and go
    // on, and the verdict is given once at the end. The value is overwritten even when the result
    // is false.
    bool evaluate(std::u16string_view text, CScriptValue& value, std::u16string& error) override {
        texts.emplace_back(text);
        text_ = text;
        at_ = 0;
        ok_ = true;
        value = parse_compare();
        skip();
        // Text left over is a failure too. "1 2" parses its 1 without complaint but stops at
        // position 2 of 3, so it is refused.
        if (!ok_ || at_ != text_.size()) {
            error = u"does not compile: " + std::u16string(text);
            return false;
        }
        return true;
    }
    bool write_tag(std::u16string_view name, const CScriptValue& value,
                   std::u16string& error) override {
        // One fixed name is refused, which gives the tests a tag write that fails.
        if (name == u"Missing") {
            error = u"tag not found";
            return false;
        }
        // The value is stored before the hook runs, so a script called from after_write already
        // reads the new value of the tag.
        tags[std::u16string(name)] = value;
        if (after_write)
            after_write(name);
        return true;
    }

private:
    // Only an integer is converted; every other kind gives its real member. Callers that may hold
    // a text must therefore look at the kind before they use the number.
    static double real(const CScriptValue& v) {
        return v.kind == CScriptValue::Kind::integer ? v.integer : v.real;
    }
    static std::u16string text(const CScriptValue& v) {
        if (v.kind == CScriptValue::Kind::text)
            return v.text;
        // std::to_string writes a real with six decimals, so a real 3 joins as "3.000000" while an
        // integer 3 joins as "3".
        std::string s = v.kind == CScriptValue::Kind::integer ? std::to_string(v.integer)
                                                              : std::to_string(v.real);
        return std::u16string(s.begin(), s.end());
    }
    void skip() {
        while (at_ < text_.size() && text_[at_] == u' ')
            ++at_;
    }
    // Takes the word if it comes next after spaces. The spaces stay skipped on a mismatch too,
    // which does no harm because every caller would skip them anyway. No word boundary is checked,
    // so callers must try a longer operator before its own prefix.
    bool take(std::u16string_view word) {
        skip();
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }
    // The loosest level, also entered again for each bracket. Comparisons chain from the left: 1 <
    // 2 < 3 becomes 1 < 3 after the first step.
    CScriptValue parse_compare() {
        CScriptValue left = parse_logic();
        for (;;) {
            // The two-character operators come first. If "<" were tried before "<=", it would
            // match and leave "=" where an operand is expected.
            for (std::u16string_view op : {u"<>", u"<=", u">=", u"=", u"<", u">"}) {
                if (take(op)) {
                    CScriptValue right = parse_logic();
                    const double l = real(left), r = real(right);
                    bool result = false;
                    // One text is enough to compare both sides as texts, so 0 = "0" holds because
                    // the integer is written out as "0" first.
                    if (left.kind == CScriptValue::Kind::text ||
                        right.kind == CScriptValue::Kind::text)
                        result = op == u"=" ? text(left) == text(right) : text(left) != text(right);
                    else
                        result = op == u"="    ? l == r
                                 : op == u"<>" ? l != r
                                 : op == u"<"  ? l < r
                                 : op == u">"  ? l > r
                                 : op == u"<=" ? l <= r
                                               : l >= r;
                    // Truth is the integer 1, not -1, which is why the expected results of logical
                    // expressions read "i:1".
                    left = CScriptValue::from_integer(result ? 1 : 0);
                    // Leaves the operator loop and starts the scan again from its first operator,
                    // with the result as the new left side. A plain break would do the same here
                    // only by falling into the return.
                    goto next;
                }
            }
            return left;
        next:;
        }
    }
    // AND, OR and XOR share one level, taken from the left, and bind tighter than comparisons.
    // Without brackets 1 = 2 AND 1 is read as 1 = (2 AND 1), which gives 1, while (1 = 2) AND 1
    // gives 0. The engine's full bracketing keeps this from mattering.
    CScriptValue parse_logic() {
        CScriptValue left = parse_add();
        for (;;) {
            for (std::u16string_view op : {u"AND", u"OR", u"XOR"}) {
                if (take(op)) {
                    // The right operand is parsed in its own initializer whatever the left one is.
                    // Skipping it when the left side decides the result would leave its text
                    // unread and make evaluate fail.
                    const bool l = real(left) != 0, r = real(parse_add()) != 0;
                    left = CScriptValue::from_integer(op == u"AND"  ? l && r
                                                      : op == u"OR" ? l || r
                                                                    : l != r);
                    goto next;
                }
            }
            return left;
        next:;
        }
    }
    // Sums from the left, where a text on either side turns + into a join. That is how the
    // script's & works here: "" + 1 + 2 becomes "1" and then "12", while 1 + 2 is 3. Two integers
    // are added as unsigned values, so 2147483647 + 1 wraps to -2147483648; with a real on either
    // side the sum is real.
    CScriptValue parse_add() {
        CScriptValue left = parse_multiply();
        for (;;) {
            if (take(u"+")) {
                CScriptValue right = parse_multiply();
                if (left.kind == CScriptValue::Kind::text || right.kind == CScriptValue::Kind::text)
                    left = CScriptValue::from_text(text(left) + text(right));
                else if (left.kind == CScriptValue::Kind::integer &&
                         right.kind == CScriptValue::Kind::integer)
                    left = CScriptValue::from_integer(
                        static_cast<int32_t>(static_cast<uint32_t>(left.integer) +
                                             static_cast<uint32_t>(right.integer)));
                else
                    left = CScriptValue::from_real(real(left) + real(right));
            } else if (take(u"-")) {
                // A minus has no text form, so only the integer and real cases are told apart.
                CScriptValue right = parse_multiply();
                if (left.kind == CScriptValue::Kind::integer &&
                    right.kind == CScriptValue::Kind::integer)
                    left = CScriptValue::from_integer(left.integer - right.integer);
                else
                    left = CScriptValue::from_real(real(left) - real(right));
            } else {
                return left;
            }
        }
    }
    // Operands come from parse_unary, so a sign binds tighter than a product: -2 * 3 is (-2) * 3.
    // Two integers give an integer, any other pair a real.
    CScriptValue parse_multiply() {
        CScriptValue left = parse_unary();
        for (;;) {
            if (take(u"*")) {
                CScriptValue right = parse_unary();
                if (left.kind == CScriptValue::Kind::integer &&
                    right.kind == CScriptValue::Kind::integer)
                    left = CScriptValue::from_integer(left.integer * right.integer);
                else
                    left = CScriptValue::from_real(real(left) * real(right));
            } else if (take(u"/")) {
                // Division gives a real even for two integers. The engine's way of writing whole
                // reals depends on it: 3.0 arrives as (3 / 1) and must not turn into the integer
                // 3.
                left = CScriptValue::from_real(real(left) / real(parse_unary()));
            } else {
                return left;
            }
        }
    }
    // Calls itself after each sign, so signs may be stacked and a negative constant may be
    // negated: (-(-2)) gives 2, still an integer.
    CScriptValue parse_unary() {
        if (take(u"-")) {
            CScriptValue v = parse_unary();
            return v.kind == CScriptValue::Kind::integer ? CScriptValue::from_integer(-v.integer)
                                                         : CScriptValue::from_real(-real(v));
        }
        // The space belongs to the word, so NOT has to be followed by one. It covers a single
        // unary operand: NOT 1 = 2 would be read as (NOT 1) = 2, so a negated comparison needs its
        // brackets.
        if (take(u"NOT "))
            return CScriptValue::from_integer(real(parse_unary()) == 0 ? 1 : 0);
        return parse_primary();
    }
    // Tries a bracket, a text, a tag and then a number. What fits none of them clears ok_ and
    // returns an empty value, which the levels above may still compute with; evaluate throws that
    // result away.
    CScriptValue parse_primary() {
        skip();
        if (take(u"(")) {
            // A bracket starts again at the loosest level, so any operator may stand inside it.
            CScriptValue v = parse_compare();
            if (!take(u")"))
                ok_ = false;
            return v;
        }
        if (at_ < text_.size() && text_[at_] == u'"') {
            // The next double quote ends the constant, as there is no escape for one. A text that
            // holds a quote therefore cannot be written as a constant at all.
            const size_t end = text_.find(u'"', at_ + 1);
            if (end == std::u16string_view::npos) {
                ok_ = false;
                return {};
            }
            CScriptValue v =
                CScriptValue::from_text(std::u16string(text_.substr(at_ + 1, end - at_ - 1)));
            at_ = end + 1;
            return v;
        }
        if (at_ < text_.size() && text_[at_] == u'$') {
            // The name runs to the next space or closing bracket, so square brackets are part of
            // it: "$Level[2] + 1" gives the name "Level[2]". An operator must be set off by a
            // space or it would be read as part of the name.
            size_t end = at_ + 1;
            while (end < text_.size() && text_[end] != u' ' && text_[end] != u')')
                ++end;
            const std::u16string name(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end;
            const auto found = tags.find(name);
            // A tag that was not written reads as integer 0 rather than as an error, so a test
            // sees an unexpected name as a wrong value.
            return found == tags.end() ? CScriptValue::from_integer(0) : found->second;
        }
        // A + belongs to the number only directly after an e: 1e+20 is one constant, while in 1+2
        // the number stops at 1 and the sum is left to parse_add.
        std::string number;
        while (at_ < text_.size() &&
               ((text_[at_] >= u'0' && text_[at_] <= u'9') || text_[at_] == u'.' ||
                text_[at_] == u'e' ||
                (text_[at_] == u'+' && !number.empty() && number.back() == 'e')))
            number += static_cast<char>(text_[at_++]);
        // Reached by names and stray characters, such as the F of "Foo(1)". This is the source of
        // the "does not compile" errors that the tests expect.
        if (number.empty()) {
            ok_ = false;
            return {};
        }
        const double value = std::strtod(number.c_str(), nullptr);
        // A whole number within 32 bits becomes an integer however it was written, so "2.0" is
        // integer 2 and only a division keeps it real. 2147483647 still fits, while 2147483648
        // becomes a real. The bound also keeps the cast below within range; no sign can occur
        // here, as parse_unary has taken it.
        if (value == std::trunc(value) && std::fabs(value) < 2147483648.0)
            return CScriptValue::from_integer(static_cast<int32_t>(value));
        return CScriptValue::from_real(value);
    }

    // A view of the caller's text, valid only while evaluate runs. Each evaluate sets it anew
    // before anything reads it.
    std::u16string_view text_;
    // Never goes past the end of text_, which keeps the substr in take from throwing.
    size_t at_ = 0;
    // Once false it stays false until the next evaluate, so a later part that parses well cannot
    // hide an earlier fault.
    bool ok_ = true;
};

// One engine with its evaluator and the errors it reported. The evaluator and the error list are
// declared before the engine, so they are destroyed after it. The callback holds this object's
// address, so an EngineRun must stay where it was built.
struct EngineRun {
    CTextExpressions expressions;
    std::vector<CScriptError> errors;
    std::unique_ptr<CScriptEngine> engine;

    // The source is often a temporary that is gone once this constructor returns. A source that
    // does not compile raises nothing here and adds no error: compile_error() holds the fault
    // until start() reports it.
    explicit EngineRun(std::u16string_view source) {
        engine = std::make_unique<CScriptEngine>(
            source, expressions, [this](const CScriptError& error) { errors.push_back(error); });
    }
    // Calls the procedure; "error" when it reports one.
    std::string call(std::u16string_view name, std::vector<CScriptValue> arguments = {}) {
        CScriptValue result;
        // An unknown name gives -1, which goes on to invoke unchecked; invoke refuses it without
        // reporting an error.
        const int procedure = engine->find_procedure(name);
        // The two failures are told apart by whether this run has recorded any error at all, not
        // just one from this call. A test that expects "refused" must have an empty error list
        // first.
        if (!engine->invoke(procedure, std::move(arguments), result))
            return errors.empty() ? "refused" : "error";
        return shown(result);
    }
};

// Widens each char on its own without decoding, so the sources in the tables have to be ASCII.
std::u16string u16(const char* text) {
    std::u16string out;
    for (; *text != 0; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

// Every source is compiled, its top level is run by start(), and then Main is called and its
// result compared in the form that shown() writes. A new EngineRun for each case keeps variables
// and tags from carrying over.
TEST(ScriptEngine, EachStatementKindGivesItsResult) {
    struct Case {
        const char* what;
        const char* source;
        const char* result;
    };
    // Some results worked out: the For with Step 3 adds 1, 4, 7 and 10 to 22. The three calls of
    // Add bring total to 3, then 10, then 15, the last one because (5) + 0 is its first argument
    // and not a bracketed list. &HFFFF counts as the 16-bit value -1, so &H10 + &HFFFF is 16 - 1.
    // Not covers the whole comparison 1 = 2, so both sides of the And are true.
    const Case cases[] = {
        {"Dim and assignment",
         "Function Main()\n Dim x, y\n x = 2 + 3\n y = x * 2\n Main = y\nEnd Function", "i:10"},
        {"comment lines and trailing comments",
         "' heading\nFunction Main() ' the main one\n Rem nothing\n Main = 4 ' four\nEnd Function",
         "i:4"},
        {"If ElseIf Else",
         "Function Pick(ByVal n)\n If n < 0 Then\n  Pick = \"neg\"\n ElseIf n = 0 Then\n  Pick = "
         "\"zero\"\n Else\n  Pick = \"pos\"\n End If\nEnd Function\nFunction Main()\n Main = "
         "Pick(-1) & Pick(0) & Pick(7)\nEnd Function",
         "t:negzeropos"},
        {"one-line If with Else",
         "Function Main()\n Dim a\n a = 3\n If a > 2 Then Main = 1 Else Main = 2\nEnd Function",
         "i:1"},
        {"For with Step",
         "Function Main()\n Dim i, s\n s = 0\n For i = 1 To 10 Step 3\n  s = s + i\n Next\n Main = "
         "s\nEnd Function",
         "i:22"},
        {"For counting down, Next with its name",
         "Function Main()\n Dim i, t\n t = \"\"\n For i = 3 To 1 Step -1\n  t = t & i\n Next i\n "
         "Main = t\nEnd Function",
         "t:321"},
        {"Exit For leaves the loop variable",
         "Function Main()\n Dim i\n For i = 1 To 100\n  If i = 5 Then Exit For\n Next\n Main = "
         "i\nEnd Function",
         "i:5"},
        {"the loop variable is past the end afterwards",
         "Function Main()\n Dim i\n For i = 1 To 3\n Next\n Main = i\nEnd Function", "i:4"},
        {"Call forms and a Sub with parameters",
         "Dim total\nSub Add(ByVal a, ByVal b)\n total = total + a + b\nEnd Sub\nFunction Main()\n "
         "total = 0\n Call Add(1, 2)\n Add 3, 4\n Add (5) + 0, 0\n Main = total\nEnd Function",
         "i:15"},
        {"recursion through the function's own name",
         "Function Fact(ByVal n)\n If n <= 1 Then\n  Fact = 1\n Else\n  Fact = n * Fact(n - 1)\n "
         "End If\nEnd Function\nFunction Main()\n Main = Fact(6)\nEnd Function",
         "i:720"},
        {"Exit Function keeps the result",
         "Function Main()\n Main = 1\n Exit Function\n Main = 2\nEnd Function", "i:1"},
        {"a Sub gives an empty result", "Sub Main()\nEnd Sub", "empty"},
        {"a real with a whole value stays real",
         "Function Main()\n Dim x\n x = 2147483647.0\n Main = x + 1\nEnd Function",
         "r:2.14748e+09"},
        {"& joins numbers as text", "Function Main()\n Main = 1 & 2\nEnd Function", "t:12"},
        {"Not, And, Or, Xor keep their precedence",
         "Function Main()\n Main = Not 1 = 2 And (True Xor False)\nEnd Function", "i:1"},
        {"a hexadecimal constant", "Function Main()\n Main = &H10 + &HFFFF\nEnd Function", "i:15"},
        {"line continuation", "Function Main()\n Main = 1 + _\n  2\nEnd Function", "i:3"},
        {"Const and a function called without parentheses",
         "Const Base = 40\nFunction Two()\n Two = 2\nEnd Function\nFunction Main()\n Main = Base + "
         "Two\nEnd Function",
         "i:42"},
        {"a declared module variable starts Empty, 0 in a sum",
         "Dim calls\nFunction Main()\n calls = calls + 1\n Main = calls\nEnd Function", "i:1"},
        {"a declared local starts Empty, \"\" when joined",
         "Function Main()\n Dim t\n t = t & \"x\" & t\n Main = t\nEnd Function", "t:x"},
        {"Empty equals \"\" beside a text and 0 beside a number",
         "Function Main()\n Dim e, s\n s = \"\"\n Main = (e = \"\") And (e = 0) And (s = e) And "
         "(e + \"a\" = \"a\") And (e - 1 = -1)\nEnd Function",
         "i:1"},
        {"Empty copied stays Empty and is false",
         "Function Main()\n Dim e, c\n c = e\n If c Then Main = 1 Else Main = 2\nEnd Function",
         "i:2"},
        {"a function that gives no value gives Empty",
         "Function None()\nEnd Function\nFunction Main()\n Main = None() + 2\nEnd Function", "i:2"},
        {"Empty starts a For and indexes a tag as 0",
         "Function Main()\n Dim s, i, n\n s = 0\n For i = n To 2\n  $T[n] = i\n  s = s + i\n "
         "Next\n "
         "Main = s\nEnd Function",
         "i:3"},
        {"a text with a double quote passes as a whole",
         "Function Echo(ByVal t)\n Echo = t\nEnd Function\nFunction Main(ByVal t)\n Main = "
         "Echo(t)\nEnd Function",
         "t:say \"hi\""},
    };
    for (const Case& c : cases) {
        EngineRun run(u16(c.source));
        // Checked before start(), which would only return false; here the message names the
        // compile fault.
        ASSERT_FALSE(run.engine->compile_error().has_value())
            << c.what << ": " << narrow(run.engine->compile_error()->description);
        ASSERT_TRUE(run.engine->start()) << c.what;
        std::vector<CScriptValue> arguments;
        // The one case whose Main takes a parameter gets a text with double quotes. It comes back
        // whole only if a variable passed or assigned on its own does not go through the
        // evaluator, which has no way to read such a text.
        if (run.engine->parameter_count(run.engine->find_procedure(u"Main")) == 1)
            arguments.push_back(CScriptValue::from_text(u"say \"hi\""));
        EXPECT_EQ(run.call(u"Main", arguments), c.result)
            << c.what << (run.errors.empty() ? "" : ": " + narrow(run.errors[0].description));
    }
}

// start() runs the top level once and sets count to 10; the calls then go on from each other, 11
// and 12. The second engine has the same source but its own variables, so it begins at 11 again.
TEST(ScriptEngine, ModuleVariablesLiveAsLongAsTheInstance) {
    EngineRun run(u"Dim count\ncount = 10\nFunction Next1()\n count = count + 1\n Next1 = "
                  u"count\nEnd Function\n");
    ASSERT_TRUE(run.engine->start());
    // The spelling differs in case on purpose: procedure names are found whatever their case.
    EXPECT_EQ(run.call(u"NEXT1"), "i:11");
    EXPECT_EQ(run.call(u"next1"), "i:12");
    EngineRun fresh(u"Dim count\ncount = 10\nFunction Next1()\n count = count + 1\n Next1 = "
                    u"count\nEnd Function\n");
    ASSERT_TRUE(fresh.engine->start());
    EXPECT_EQ(fresh.call(u"Next1"), "i:11");
}

TEST(ScriptEngine, TagAssignmentsWriteByNameWithAVariableIndex) {
    EngineRun run(u"Sub Fill(ByVal n)\n Dim i\n For i = 1 To n\n  $Level[i] = i * 10\n Next\n "
                  u"$Name = \"done\"\n $Copy = $Level[2] + 1\nEnd Sub");
    ASSERT_TRUE(run.engine->start());
    // Fill writes the same 20 itself when i is 2, so $Copy is 20 + 1 in either case.
    run.expressions.tags[u"Level[2]"] = CScriptValue::from_integer(20);
    // With n = 3 the loop writes three separate tags, as i is replaced by its value before the
    // name reaches write_tag. A Sub has no result, hence "empty".
    EXPECT_EQ(run.call(u"Fill", {CScriptValue::from_integer(3)}), "empty");
    EXPECT_EQ(shown(run.expressions.tags[u"Level[1]"]), "i:10");
    EXPECT_EQ(shown(run.expressions.tags[u"Level[3]"]), "i:30");
    EXPECT_EQ(shown(run.expressions.tags[u"Name"]), "t:done");
    EXPECT_EQ(shown(run.expressions.tags[u"Copy"]), "i:21");
}

// Checks the text the engine writes and not the value it gives, so the result of the call is left
// unread.
TEST(ScriptEngine, VariablesReachTheExpressionAsConstantsOfTheirType) {
    EngineRun run(
        u"Function Main(ByVal i, ByVal r, ByVal t)\n Main = ((i + r) & t) & (-i)\nEnd Function");
    ASSERT_TRUE(run.engine->start());
    run.call(u"Main", {CScriptValue::from_integer(-2), CScriptValue::from_real(3.0),
                       CScriptValue::from_text(u"x")});
    // The whole right-hand side goes out as a single text; one evaluate call for each operator
    // would give more.
    ASSERT_EQ(run.expressions.texts.size(), 1u);
    // With i = -2, r = 3.0 and t = "x": the negative integer gets brackets, the whole real becomes
    // (3 / 1) to stay real, and each & starts with "" + so that it joins instead of adding. The
    // negation of i keeps both signs apart as (-(-2)).
    EXPECT_EQ(narrow(run.expressions.texts[0]),
              "(\"\" + (\"\" + ((-2) + (3 / 1)) + \"x\") + (-(-2)))");
}

TEST(ScriptEngine, RunTimeErrorsReachTheCallbackWithCodeAndLine) {
    struct Case {
        const char* what;
        const char* source;
        int32_t code;
        int line;
        const char* description;
        const char* procedure = "Main"; // the one that holds the line
    };
    // A name that some statement assigns compiles without Dim, but reading it before that
    // assignment ends in error 500; `If 0 Then late = 1` makes such a name without ever running
    // the assignment. A name declared with Dim starts as Empty instead and gives no error. A name
    // that is neither declared nor assigned is a compile error, so it has no place in this table.
    const Case cases[] = {
        {"Err.Raise with a description",
         "Sub Main()\n Dim a\n a = 1\n Err.Raise 1234, \"here\", \"it broke\"\nEnd Sub", 1234, 4,
         "it broke"},
        {"Err.Raise with a number only", "Sub Main()\n\n Err.Raise(77)\nEnd Sub", 77, 3,
         "Unknown runtime error"},
        {"an error raised in a called procedure has its own line",
         "Sub Inner()\n Err.Raise 9, \"\", \"inner\"\nEnd Sub\nSub Main()\n Inner\nEnd Sub", 9, 2,
         "inner", "Inner"},
        {"the call that goes past the limit is named by its caller",
         "Sub Deeper(ByVal n)\n Deeper n + 1\nEnd Sub\nSub Main()\n Deeper 1\nEnd Sub", 28, 2,
         "Out of stack space", "Deeper"},
        {"a text with a double quote inside an expression",
         "Sub Main(ByVal t)\n Dim x\n x = t & \"!\"\nEnd Sub", 5, 3,
         "The text of 't' holds a double quote, which an expression cannot take as a constant"},
        {"a variable that is only assigned, read before it has a value",
         "Sub Main(ByVal t)\n y = x + 1\n x = 2\nEnd Sub", 500, 2,
         "Variable is used before it is given a value: 'x'"},
        {"such a variable read whole", "Sub Main(ByVal t)\n Dim y\n\n y = x\n x = 2\nEnd Sub", 500,
         4, "Variable is used before it is given a value: 'x'"},
        {"such a variable as a tag index", "Sub Main(ByVal t)\n $T[i] = 1\n i = 2\nEnd Sub", 500, 2,
         "Variable is used before it is given a value: 'i'"},
        {"a module variable that the top level only assigns",
         "Function Main(ByVal t)\n Main = late + 1\nEnd Function\nIf 0 Then late = 1\n", 500, 2,
         "Variable is used before it is given a value: 'late'"},
        {"an expression that does not evaluate", "Sub Main(ByVal t)\n\n\n $A = Foo(1)\nEnd Sub",
         1001, 4, "does not compile: Foo(1)"},
        {"a tag write that fails", "Sub Main(ByVal t)\n $Missing = 1\nEnd Sub", 5, 2,
         "tag not found"},
        {"endless recursion", "Sub Main(ByVal t)\n Main t\nEnd Sub", 28, 2, "Out of stack space"},
        {"a For over a text", "Sub Main(ByVal t)\n Dim i\n For i = t To 3\n Next\nEnd Sub", 13, 3,
         "Type mismatch: the start of 'For' is not a number"},
    };
    for (const Case& c : cases) {
        EngineRun run(u16(c.source));
        // The source has to compile and its top level has to run, so that the one error counted
        // below can only come from the call.
        ASSERT_FALSE(run.engine->compile_error().has_value())
            << c.what << ": " << narrow(run.engine->compile_error()->description);
        ASSERT_TRUE(run.engine->start()) << c.what;
        std::vector<CScriptValue> arguments;
        // The argument is a text with double quotes, which the case of a quote inside an
        // expression needs. It also serves as the text that a For cannot start from; the other
        // cases ignore its content.
        if (run.engine->parameter_count(run.engine->find_procedure(u"Main")) == 1)
            arguments.push_back(CScriptValue::from_text(u"a \"quoted\" text"));
        EXPECT_EQ(run.call(u"Main", arguments), "error") << c.what;
        // One error for each failed call, however many procedures it unwinds: the endless
        // recursion reports once and not once for each frame.
        ASSERT_EQ(run.errors.size(), 1u) << c.what;
        EXPECT_EQ(run.errors[0].code, c.code) << c.what;
        EXPECT_EQ(run.errors[0].line, c.line) << c.what;
        EXPECT_EQ(narrow(run.errors[0].description), c.description) << c.what;
        EXPECT_EQ(narrow(run.errors[0].procedure), c.procedure) << c.what;
    }
}

// A call nested in a tag write (an event script) that fails unwinds its own frames only:
// the frames of the call below it stay counted, so the recursion ends at the limit.
TEST(ScriptEngine, TheCallDepthHoldsAcrossAFailingCallNestedInATagWrite) {
    // Each G(n) notes its depth in $R, sets off a failing nested call through $T2, then calls G(n
    // + 1). If the failing call took more than its own frame off the count, the recursion would
    // run on past 200.
    EngineRun run(u"Sub G(ByVal n)\n $R = n\n $T2 = n\n Call G(n + 1)\nEnd Sub\nSub Fails()\n "
                  u"Err.Raise 77\nEnd Sub\n");
    ASSERT_TRUE(run.engine->start());
    // The hook runs inside write_tag, so run.call enters the same engine while G is still running.
    // It answers to T2 alone, since writing $R reaches it as well.
    run.expressions.after_write = [&run](std::u16string_view name) {
        if (name == u"T2") {
            EXPECT_EQ(run.call(u"Fails"), "error");
        }
    };
    EXPECT_EQ(run.call(u"G", {CScriptValue::from_integer(1)}), "error");
    // G(200) is the 200th frame: its nested call and its own call go past the limit.
    EXPECT_EQ(shown(run.expressions.tags[u"R"]), "i:200");
    // The list also holds an error from every nested call, so the one that ended the recursion is
    // the last and not the first.
    ASSERT_FALSE(run.errors.empty());
    EXPECT_EQ(run.errors.back().code, 28);
    EXPECT_EQ(run.errors.back().line, 4);
    EXPECT_EQ(narrow(run.errors.back().description), "Out of stack space");
    // The count is back to zero afterwards: a call as deep as the limit runs.
    run.expressions.after_write = nullptr;
    EngineRun deep(u"Function Down(ByVal n)\n If n > 1 Then\n  Down = Down(n - 1) + 1\n Else\n  "
                   u"Down = 1\n End If\nEnd Function\n");
    ASSERT_TRUE(deep.engine->start());
    // Down(200) needs the frames for 200 to 1, exactly the limit, and adds up to 200 on the way
    // back. Down(201) needs one more and fails.
    EXPECT_EQ(deep.call(u"Down", {CScriptValue::from_integer(200)}), "i:200");
    EXPECT_EQ(deep.call(u"Down", {CScriptValue::from_integer(201)}), "error");
}

// Loops that never end (a Step of 0, a loop that resets its variable, recursion through
// tag writes is bounded elsewhere) end when the call has run its budget of statements.
TEST(ScriptEngine, ACallEndsWhenItsStatementsAreSpent) {
    // Holds for every engine in this test and is put back when the test ends, also when an ASSERT
    // leaves it early.
    const ScopedStatementBudget budget(1000);
    struct Case {
        const char* what;
        const char* source;
        int line;
        const char* procedure;
    };
    const Case cases[] = {
        {"Step 0 with an empty body", "Sub Main()\n Dim i\n For i = 1 To 2 Step 0\n Next\nEnd Sub",
         3, "Main"},
        {"a loop that resets its variable",
         "Sub Main()\n Dim i\n For i = 1 To 2\n  i = 1\n Next\nEnd Sub", 4, "Main"},
        {"an endless loop in a called procedure",
         "Sub Spin()\n Dim i\n For i = 1 To 2 Step 0\n Next\nEnd Sub\nSub Main()\n Spin\nEnd Sub",
         3, "Spin"},
    };
    for (const Case& c : cases) {
        EngineRun run(u16(c.source));
        ASSERT_TRUE(run.engine->start()) << c.what;
        EXPECT_EQ(run.call(u"Main"), "error") << c.what;
        // The error in Spin also ends Main, but it is reported once, under the procedure that was
        // running.
        ASSERT_EQ(run.errors.size(), 1u) << c.what;
        EXPECT_EQ(run.errors[0].code, 1006) << c.what;
        EXPECT_EQ(run.errors[0].line, c.line) << c.what;
        EXPECT_EQ(narrow(run.errors[0].procedure), c.procedure) << c.what;
        EXPECT_EQ(narrow(run.errors[0].description), "The call ran 1000 statements without ending")
            << c.what;
        // Each call from outside starts with the whole budget again.
        EXPECT_EQ(run.call(u"Main"), "error") << c.what;
        EXPECT_EQ(run.errors.size(), 2u) << c.what;
    }
}

// The budget counts every statement and every turn of a loop: a call may run exactly as
// many as it allows. A call that begins inside another's tag write (an event script)
// spends from the budget of the call below it, which ends with it.
TEST(ScriptEngine, TheBudgetIsExactAndSharedByCallsNestedInATagWrite) {
    // Four statements, so each procedure below either just fits or goes over by one.
    const ScopedStatementBudget budget(4);
    EngineRun run(u"Sub Four()\n $A = 1\n $B = 2\n $C = 3\n $D = 4\nEnd Sub\nSub Five()\n $A = "
                  u"1\n $B = 2\n $C = 3\n $D = 4\n $E = 5\nEnd Sub\nSub Turns()\n Dim i\n For i "
                  u"= 1 To 2\n Next\nEnd Sub\nSub Nested()\n $T = 1\n $A = 2\nEnd Sub\n");
    ASSERT_TRUE(run.engine->start());
    EXPECT_EQ(run.call(u"Four"), "empty");
    EXPECT_EQ(run.call(u"Five"), "error");
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].line, 12);
    // The For statement, then three turns (i = 1, 2 and the one that ends it).
    EXPECT_EQ(run.call(u"Turns"), "empty");
    // Nested has spent one statement on $T = 1 when this runs, so Four has three left and fails at
    // $D = 4. The tags that Four writes reach the hook too, but none of them is T, so it does not
    // call again.
    run.expressions.after_write = [&run](std::u16string_view name) {
        if (name == u"T") {
            EXPECT_EQ(run.call(u"Four"), "error") << "only three statements are left";
        }
    };
    EXPECT_EQ(run.call(u"Nested"), "error");
    // In order: Five, then Four inside the tag write, then Nested. The inner error is reported
    // before the outer one because the write has to return first.
    ASSERT_EQ(run.errors.size(), 3u);
    EXPECT_EQ(run.errors[1].line, 5) << "the nested call's fourth statement";
    EXPECT_EQ(run.errors[2].line, 21) << "the outer call's next statement";
}

// A run whose thread is asked to stop ends at its next statement with an error.
TEST(ScriptEngine, ARunStopsAtItsNextStatementWhenItsThreadIsAskedTo) {
    EngineRun run(u"Dim n\nn = 1\nSub Main()\n $A = 1\nEnd Sub\n");
    platform::CStopRequest stop;
    // Ties the request to this thread for the rest of the test. It is declared after stop, so it
    // ends before the request it refers to is destroyed.
    const platform::CThreadStopScope scope(stop);
    // A request that has not been raised changes nothing. Main also runs without start(), as it
    // reads no module variable.
    EXPECT_EQ(run.call(u"Main"), "empty");
    stop.raise();
    EXPECT_FALSE(run.engine->start());
    EXPECT_EQ(run.call(u"Main"), "error");
    ASSERT_EQ(run.errors.size(), 2u);
    EXPECT_EQ(run.errors[0].code, 1007);
    EXPECT_EQ(run.errors[0].line, 2);
    EXPECT_EQ(run.errors[1].line, 4);
    EXPECT_EQ(narrow(run.errors[1].description),
              "The procedure was stopped: the runtime is shutting down");
    EXPECT_EQ(run.expressions.tags.count(u"A"), 1u) << "written by the first call only";
}

TEST(ScriptEngine, AFailingStartReportsAndACallWithTheWrongCountIsRefusedSilently) {
    EngineRun run(u"Dim x\nx = 1\nErr.Raise 5\nSub Main(ByVal a)\nEnd Sub");
    EXPECT_FALSE(run.engine->start());
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].line, 3);
    EXPECT_TRUE(run.errors[0].procedure.empty()) << "the top level is no procedure";
    // Needed for the next checks: call() answers "refused" only while no error is recorded, so the
    // error from start() would turn it into "error".
    run.errors.clear();
    // Main exists but is called with no argument. The next call names a procedure that does not
    // exist, and both are turned away without reaching the callback.
    EXPECT_EQ(run.call(u"Main"), "refused");
    EXPECT_EQ(run.call(u"Nothing"), "refused");
    EXPECT_TRUE(run.errors.empty());
}

TEST(ScriptEngine, CompileErrorsNameTheFirstFaultAndItsLine) {
    struct Case {
        const char* what;
        const char* source;
        int line;
        const char* description;
    };
    const Case cases[] = {
        {"a Sub without its end", "Sub A()\n x = 1\n", 1, "Expected 'End Sub'"},
        {"End Function closing a Sub", "Sub A()\nEnd Function", 2, "Expected 'End Sub'"},
        {"Next without For", "Sub A()\n Next\nEnd Sub", 2, "'Next' without 'For'"},
        {"End If without If", "\nEnd If", 2, "'End If' without 'If'"},
        {"an If without End If", "Sub A()\n If 1 Then\n  $T = 1\nEnd Sub", 4,
         "'End Sub' without a matching procedure start"},
        {"Next of another variable", "Sub A()\n Dim i, j\n For i = 1 To 2\n Next j\nEnd Sub", 4,
         "'Next j' does not close 'For i'"},
        {"a procedure inside a block", "Sub A()\n If 1 Then\n Sub B()\n End If\nEnd Sub", 3,
         "A procedure cannot start inside another block"},
        {"Do loops", "Sub A()\n Do While 1\n Loop\nEnd Sub", 2, "'Do' is not supported (Do loops)"},
        {"On Error", "On Error Resume Next", 1, "'On' is not supported (On Error)"},
        {"the power operator", "Sub A()\n $T = 2 ^ 3\nEnd Sub", 2,
         "The power operator '^' is not supported"},
        {"Mod", "Sub A()\n $T = 7 Mod 2\nEnd Sub", 2, "The operator 'Mod' is not supported"},
        {"integer division", "Sub A()\n $T = 7 \\ 2\nEnd Sub", 2,
         "The integer division '\\' is not supported"},
        {"an undeclared variable read", "Sub A()\n $T = y\nEnd Sub", 2,
         "Variable is undefined: 'y' (tags are written $Name)"},
        {"Option Explicit and an assignment", "Option Explicit\nSub A()\n y = 1\nEnd Sub", 3,
         "Variable is undefined: 'y'"},
        {"assigning a ByRef parameter", "Sub A(b)\n b = 1\nEnd Sub", 2,
         "Assigning the parameter 'b', which is passed by reference, is not supported; declare it "
         "ByVal"},
        {"a text constant with a double quote", "Sub A()\n $T = \"a\"\"b\"\nEnd Sub", 2,
         "A text constant holding a double quote is not supported"},
        {"the wrong number of arguments", "Sub B(ByVal x)\nEnd Sub\nSub A()\n B 1, 2\nEnd Sub", 4,
         "Wrong number of arguments: 'B'"},
        {"a Sub used as a value", "Sub B()\nEnd Sub\nSub A()\n $T = B()\nEnd Sub", 4,
         "'B' is a Sub and gives no value"},
        {"arrays", "Sub A()\n Dim a(3)\nEnd Sub", 2, "Arrays are not supported ('a')"},
        {"objects", "Sub A()\n Dim o\n o.Go\nEnd Sub", 3,
         "Objects and their members ('o.') are not supported"},
        {"the statement separator", "Sub A()\n $T = 1 : $U = 2\nEnd Sub", 2,
         "The statement separator ':' is not supported; write one statement per line"},
        {"a procedure defined twice", "Sub A()\nEnd Sub\nFunction a()\nEnd Function", 3,
         "Name redefined: 'a'"},
        {"an unterminated text", "Sub A()\n $T = \"abc\nEnd Sub", 2,
         "Unterminated string constant"},
        {"a missing Then", "Sub A()\n If 1\n End If\nEnd Sub", 2, "Expected 'Then'"},
        {"Empty", "Sub A()\n $T = Empty\nEnd Sub", 2, "'Empty' is not supported"},
        {"assigning a constant", "Sub A()\n Const c = 1\n c = 2\nEnd Sub", 3,
         "Illegal assignment: 'c'"},
        {"assigning a constant of the script", "Const Limit = 5\nSub A()\n limit = 6\nEnd Sub", 3,
         "Illegal assignment: 'limit'"},
        {"a constant as the loop variable", "Const c = 1\nFor c = 1 To 2\nNext", 2,
         "Illegal assignment: 'c'"},
    };
    // Nested brackets, blocks and signs are each taken past the limit in a text of their own,
    // because each of them nests in a different way.
    std::string deep_brackets =
        "Sub A()\n\n $T = " + std::string(150, '(') + "1" + std::string(150, ')') + "\nEnd Sub";
    std::string deep_blocks = "Sub A()\n";
    for (int i = 0; i < 150; ++i)
        deep_blocks += "If 1 Then\n";
    std::string deep_signs = "$T = " + std::string(5000, '-') + "1";
    // A chain of operators nests in the expression text written out for it.
    std::string deep_chain = "$T = 1";
    for (int i = 0; i < 5000; ++i)
        deep_chain += " & 1";
    // Brackets and operators in turn: each of the 50 brackets closes after three more sums, 150 in
    // all. The test asks for the same error as for 150 brackets alone.
    std::string deep_mixed = "$T = " + std::string(50, '(') + "1";
    for (int i = 0; i < 50; ++i)
        deep_mixed += " + 1 + 1 + 1)";
    for (const std::string& source :
         {deep_brackets, deep_blocks, deep_signs, deep_chain, deep_mixed}) {
        try {
            // ParseScript throws on a fault, so the line after it is reached only when the source
            // compiled. ADD_FAILURE records that and lets the loop go on to the other sources.
            ParseScript(u16(source.c_str()));
            ADD_FAILURE() << "compiled";
        } catch (const CScriptFailure& failure) {
            EXPECT_EQ(narrow(failure.error().description), "The statement is nested too deeply");
        }
    }
    for (const Case& c : cases) {
        try {
            ParseScript(u16(c.source));
            ADD_FAILURE() << c.what << ": compiled";
        } catch (const CScriptFailure& failure) {
            // Line and text are compared with EXPECT, so one wrong case shows both values and does
            // not hide the cases after it.
            EXPECT_EQ(failure.error().line, c.line) << c.what;
            EXPECT_EQ(narrow(failure.error().description), c.description) << c.what;
        }
    }
}

// Whatever finds the fault (the split into tokens, the parser, the resolution of names),
// the error names the procedure whose text holds its line, and the first fault in the
// text is the one reported.
TEST(ScriptEngine, CompileErrorsNameTheProcedureThatHoldsTheLine) {
    struct Case {
        const char* what;
        const char* source;
        int line;
        const char* procedure;
    };
    const char* good = "Function Good()\n Good = 1\nEnd Function\n";
    // Good is also used by the cases: one calls it with an argument too many, another defines it
    // again as good, and the error then carries the second spelling. At the top level the
    // procedure name is empty, even after a procedure has ended.
    const Case cases[] = {
        {"a text without its end", "Sub Bad()\n Dim i\n $T = \"abc\nEnd Sub", 6, "Bad"},
        {"an invalid character", "Sub Bad()\n $T = 1 ? 2\nEnd Sub", 5, "Bad"},
        {"a statement the engine does not run", "Sub Bad()\n Loop\nEnd Sub", 5, "Bad"},
        {"an undeclared name", "Sub Bad()\n $T = y\nEnd Sub", 5, "Bad"},
        {"a call with the wrong count", "Sub Bad()\n $T = Good(1)\nEnd Sub", 5, "Bad"},
        {"a name declared twice", "Sub Bad()\n Dim a, a\nEnd Sub", 5, "Bad"},
        {"a parameter the engine does not take", "Sub Bad(Optional x)\nEnd Sub", 4, "Bad"},
        {"a procedure without its end", "Sub Bad()\n $T = 1\n", 4, "Bad"},
        {"a procedure defined twice", "Function good()\nEnd Function", 4, "good"},
        {"the top level after the procedures", "$T = \"abc", 4, ""},
        {"a fault inside Good comes before a later one",
         "Sub Bad()\n $T = \"abc\nEnd Sub\nSub Worse()\n Loop\nEnd Sub", 5, "Bad"},
    };
    for (const Case& c : cases) {
        try {
            ParseScript(u16((std::string(good) + c.source).c_str()));
            ADD_FAILURE() << c.what << ": compiled";
        } catch (const CScriptFailure& failure) {
            EXPECT_EQ(failure.error().line, c.line) << c.what;
            EXPECT_EQ(narrow(failure.error().procedure), c.procedure) << c.what;
        }
    }
    try {
        ParseScript(u"Function Good()\n Good = \"a\nEnd Function\nSub Bad()\n Loop\nEnd Sub");
        ADD_FAILURE() << "compiled";
    } catch (const CScriptFailure& failure) {
        EXPECT_EQ(failure.error().line, 2) << "the text's first fault";
        EXPECT_EQ(narrow(failure.error().procedure), "Good");
    }
}

TEST(ScriptEngine, ALocalVariableMayShadowAConstantOfTheScript) {
    // Without the Dim, the assignment would be an "Illegal assignment", since limit and Limit are
    // the same name. The local declaration takes precedence inside A.
    EXPECT_NO_THROW(ParseScript(u"Const Limit = 5\nSub A()\n Dim limit\n limit = 6\nEnd Sub"));
}

TEST(ScriptEngine, ASourceThatDoesNotCompileReportsAtStartAndHasNoProcedures) {
    EngineRun run(u"Sub A()\n\n Loop\nEnd Sub");
    // The fault is kept from construction on, but the callback hears of it only at start(), which
    // explains the single error below.
    ASSERT_TRUE(run.engine->compile_error().has_value());
    EXPECT_FALSE(run.engine->start());
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].line, 3);
    // Not even the heading of A, which is well formed, leaves a procedure behind, so a call on
    // such an engine is refused.
    EXPECT_EQ(run.engine->find_procedure(u"A"), -1);
}

TEST(ScriptEngine, ConstantsKeepTheirTypeAndRefuseWhatNoConstantCanHold) {
    // 2147483648 does not fit in a 32-bit integer and would be read as a real, so the smallest
    // integer is written as a difference of two that fit.
    EXPECT_EQ(narrow(ScriptValueAsConstant(CScriptValue::from_integer(INT32_MIN), u"v", 1)),
              "(-2147483647 - 1)");
    // The division keeps a whole real from being read back as an integer, and the sign goes
    // outside it in brackets of its own.
    EXPECT_EQ(narrow(ScriptValueAsConstant(CScriptValue::from_real(-4.0), u"v", 1)), "(-(4 / 1))");
    // Seventeen significant digits are enough to read back exactly the same double; "0.1" would be
    // shorter but does not show that all the digits are kept.
    EXPECT_EQ(narrow(ScriptValueAsConstant(CScriptValue::from_real(0.1), u"v", 1)),
              "0.10000000000000001");
    // A whole value too, but written with an exponent and without the division. The evaluator
    // above keeps it real because it lies outside the 32-bit range.
    EXPECT_EQ(narrow(ScriptValueAsConstant(CScriptValue::from_real(1e20), u"v", 1)), "1e+20");
    // 1025 characters and the two quotes around them make 1027. One character more is refused in
    // the list below, so 1025 is the longest text a constant takes.
    EXPECT_EQ(
        narrow(ScriptValueAsConstant(CScriptValue::from_text(std::u16string(1025, u'a')), u"v", 1))
            .size(),
        1027u);
    // What no constant can hold: a value built with no content, infinity, not-a-number, a text
    // with a double quote, and a text one character too long. Each must throw rather than come out
    // as something that reads back differently.
    for (const CScriptValue& value :
         {CScriptValue{}, CScriptValue::from_real(INFINITY), CScriptValue::from_real(NAN),
          CScriptValue::from_text(u"a\"b"), CScriptValue::from_text(std::u16string(1026, u'a'))})
        EXPECT_THROW(ScriptValueAsConstant(value, u"v", 1), CScriptFailure) << shown(value);
}

} // namespace

// The syntax of the script language the engine runs, and its parser. A script is a list
// of lines: procedures (Sub / Function with parameters, End Sub / End Function) and
// top-level statements (Dim, Const, assignments, calls), with ' and Rem comments and
// the _ line continuation. Statements: Dim, Const, variable and tag ($Name) assignment,
// If / ElseIf / Else / End If (also on one line), For / To / Step / Next, Call and call
// statements, Exit Sub / Function / For, Err.Raise, Option Explicit. Expressions use the
// usual operator words and precedence; they are carried out by the runtime's expression
// language, so operators whose meaning differs there (^, \, Mod, Is, Eqv, Imp) and
// everything else the engine does not run are compile errors naming the construct.
//
//   CScriptModule module = ParseScript(u"Sub Main()\n  $Tag1 = 5\nEnd Sub\n");
#pragma once

#include "siblings/scriptrun/script_error.h"
#include "siblings/scriptrun/script_value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where a name used in a procedure lives, settled after the whole script is read.
enum class CScriptNameKind { unresolved, local, module, procedure, builtin };

struct CScriptExpression {
    enum class Kind { literal, name, tag, call, unary, binary };

    Kind kind = Kind::literal;
    int line = 0;
    CScriptValue literal;
    // name and call: the name as written; binary and unary: the operator word or sign.
    std::u16string name;
    std::u16string op;
    // call: the arguments; unary: one operand; binary: left and right.
    std::vector<std::unique_ptr<CScriptExpression>> operands;
    bool has_parentheses = false; // call written with an argument list
    CScriptNameKind resolved = CScriptNameKind::unresolved;
    int slot = -1; // local or module variable, or procedure number
    // tag: "$" text before the first "[", the index text, and what follows the "]".
    std::u16string tag_head;
    std::u16string tag_index;
    std::u16string tag_tail;
    bool tag_has_index = false;
    CScriptNameKind index_kind = CScriptNameKind::unresolved; // index that is a variable
    int index_slot = -1;
    // The levels of the tree from this node down (1 for a leaf). Every level becomes a
    // bracket of the expression text written out for it, so the parser bounds it.
    int depth = 1;
};

struct CScriptStatement {
    enum class Kind {
        assign, // target = value
        assign_tag,
        call,
        if_block,
        for_loop,
        exit_sub,
        exit_function,
        exit_for,
        raise,
    };

    Kind kind = Kind::assign;
    int line = 0;
    // assign / for: the variable; call: the procedure; assign_tag: the tag target.
    std::unique_ptr<CScriptExpression> target;
    // assign: value; call: the call expression; raise: its arguments (in `arguments`).
    std::unique_ptr<CScriptExpression> value;
    std::vector<std::unique_ptr<CScriptExpression>> arguments;
    // if: conditions and bodies of If and each ElseIf, then the Else body.
    std::vector<std::unique_ptr<CScriptExpression>> conditions;
    std::vector<std::vector<CScriptStatement>> bodies;
    std::vector<CScriptStatement> else_body;
    bool has_else = false;
    // assign: the Const statement that gives a constant its value (the one assignment a
    // constant takes).
    bool defines_constant = false;
    // for: start, end, step (null for 1) and the loop body.
    std::unique_ptr<CScriptExpression> start;
    std::unique_ptr<CScriptExpression> end;
    std::unique_ptr<CScriptExpression> step;
    std::vector<CScriptStatement> body;
};

struct CScriptParameter {
    std::u16string name;
    bool by_value = false;
};

struct CScriptProcedure {
    std::u16string name;
    bool is_function = false;
    int line = 0;
    std::vector<CScriptParameter> parameters;
    // Locals: the parameters first, then the function's own name (its result) for a
    // Function, then the declared variables, then those only assigned.
    std::vector<std::u16string> locals;
    int result_slot = -1;
    // The first local that is only assigned, never declared: reading one before it has a
    // value is an error, whereas a declared variable starts Empty.
    int first_undeclared_local = 0;
    std::vector<CScriptStatement> body;
    // Dim and Const names seen in the body, with their lines (for the local list).
    std::vector<std::pair<std::u16string, int>> declared;
};

struct CScriptModule {
    std::vector<CScriptProcedure> procedures;
    // The top-level statements, run when the instance starts, and the module
    // variables, which live as long as the instance.
    std::vector<CScriptStatement> top_level;
    std::vector<std::u16string> module_variables;
    // The first module variable that the top level only assigns, never declares.
    int first_undeclared_module_variable = 0;
    bool option_explicit = false;

    // The procedure with this name (ignoring case), -1 when none.
    int find_procedure(std::u16string_view name) const;
};

// Whether a name is a function of the expression language.
using CScriptFunctionCheck = std::function<bool(std::u16string_view name)>;

// Parses and checks a whole script; throws CScriptFailure with the first error and its
// line. Names are resolved: every name an expression reads is a local, a module
// variable, a procedure or (when `is_function` is given, checked with it) a function of
// the expression language.
CScriptModule ParseScript(std::u16string_view source, const CScriptFunctionCheck& is_function = {});

// Names compared as the language compares them: ignoring the case of ASCII letters.
bool SameScriptName(std::u16string_view left, std::u16string_view right);

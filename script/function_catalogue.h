// FunctionCatalogue: the built-in function names of the expression language in their
// fixed order, with the argument count of each. A function's number is its position;
// compiled calls store it, so the order never changes. Built once by start-up
// (BuildFunctionCatalogue) and read-only afterwards; read under RuntimeLock.
//
//   int number = 0;
//   if (ScriptRuntime().m_catalogue.find(u"strlen", number)) { ... }   // 62
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FunctionCatalogue {
public:
    // An argument count that takes any number of arguments (written "any").
    static constexpr int32_t any_count = 65535;
    // Any number at compile and run time; the handler checks its arguments ("var").
    static constexpr int32_t handler_checks_count = -1;

    // Fills the catalogue; a second call in the same process leaves one copy.
    void build();
    bool built() const { return !names_.empty(); }
    // Catalogue numbers 0 .. count() - 1 (394 once built); numbers the list skips have an
    // empty name.
    int count() const { return static_cast<int>(names_.size()); }
    // The upper-case name of number n, empty when n is out of range or skipped.
    const std::u16string& name(int number) const;
    // The argument count of number n (0 when out of range).
    int32_t argument_count(int number) const;
    // Case-insensitive lookup; false (number unchanged) when the name is none of the list.
    bool find(std::u16string_view name, int& number) const;
    // The compiler's rule: the low 16 bits of the count are 0xFFFF or equal arguments.
    bool compiler_admits(int number, int arguments) const;
    // The executor's rule: the count is -1, 65535 or equal to arguments.
    bool executor_admits(int number, int arguments) const;

private:
    std::vector<std::u16string> names_;
    std::vector<int32_t> counts_;
    std::unordered_map<std::u16string, int> name_map_;
};

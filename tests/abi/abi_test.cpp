// Tests of libvoxtane.so as a host sees it: the pooled-memory exports are reached by
// name through dlopen/dlsym, and the library exports exactly the functions that the
// headers of exports/ declare (with the linkage they declare), nothing more and
// nothing less.
#include "exports/vx.h"

#include <dlfcn.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The library, opened once for the whole program and never closed (the runtime keeps
// its application object until the process ends).
void* library() {
    static void* handle = dlopen(VOXTANE_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class Function> Function* entry(const char* name) {
    void* handle = library();
    if (handle == nullptr)
        return nullptr;
    return reinterpret_cast<Function*>(dlsym(handle, name));
}

// The names of the library's defined dynamic symbols, demangled, without version
// suffixes.
std::vector<std::string> exported_names() {
    const std::string command =
        std::string("nm -D -C --defined-only '") + VOXTANE_SHARED_LIBRARY + "' 2>/dev/null";
    std::vector<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        // "<address> <type> <name>"; a demangled C++ name holds spaces of its own.
        const size_t type_space = text.find(' ');
        const size_t name_space =
            type_space == std::string_view::npos ? type_space : text.find(' ', type_space + 1);
        std::string_view name =
            name_space == std::string_view::npos ? text : text.substr(name_space + 1);
        name = name.substr(0, name.find('@'));
        if (!name.empty())
            names.emplace_back(name);
    }
    EXPECT_EQ(pclose(pipe), 0) << "nm failed on " << VOXTANE_SHARED_LIBRARY;
    return names;
}

// One export: a function name and whether the function has C++ linkage (its symbol is
// mangled; nm shows it demangled, with its parameter list).
struct ExportName {
    std::string name;
    bool cxx_linkage = false;
    auto operator<=>(const ExportName&) const = default;
};

std::string describe(const ExportName& entry) {
    return entry.cxx_linkage ? entry.name + " (C++ linkage)" : entry.name;
}

bool is_identifier_character(char character) {
    return std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '_';
}

// The text with its comments replaced by a blank; string and character literals are
// kept as they are.
std::string without_comments(std::string_view text) {
    std::string kept;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text.substr(at, 2) == "//") {
            at = std::min(text.find('\n', at), text.size()) - 1;
            kept += ' ';
        } else if (text.substr(at, 2) == "/*") {
            at = std::min(text.find("*/", at + 2), text.size() - 2) + 1;
            kept += ' ';
        } else if (text[at] == '"' || text[at] == '\'') {
            const size_t end = std::min(text.find(text[at], at + 1), text.size() - 1);
            kept += text.substr(at, end - at + 1);
            at = end;
        } else {
            kept += text[at];
        }
    }
    return kept;
}

// The text without its preprocessor lines (a line continued by a final backslash
// belongs to the directive).
std::string without_preprocessor_lines(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string kept;
    std::string line;
    bool in_directive = false;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (!in_directive && (first == std::string::npos || line[first] != '#'))
            kept += line;
        else
            in_directive = !line.empty() && line.back() == '\\';
        kept += '\n';
    }
    return kept;
}

// Whether the text ends in the linkage block `extern "<language>"`.
bool ends_in_linkage(std::string_view text, std::string_view language) {
    const auto trim_end = [&] {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
            text.remove_suffix(1);
    };
    trim_end();
    const std::string quoted = '"' + std::string(language) + '"';
    if (!text.ends_with(quoted))
        return false;
    text.remove_suffix(quoted.size());
    trim_end();
    return text.ends_with("extern") &&
           (text.size() == 6 || !is_identifier_character(text[text.size() - 7]));
}

// The name of the function whose parameter list opens at `open`: the identifier just
// before it.
std::string name_before(std::string_view text, size_t open) {
    size_t end = open;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0)
        --end;
    size_t start = end;
    while (start > 0 && is_identifier_character(text[start - 1]))
        --start;
    return std::string(text.substr(start, end - start));
}

// The functions a header declares with VX_EXPORT, in order. A declaration inside an
// extern "C" block, or preceded by extern "C" itself, has C linkage; one at file scope
// or inside an extern "C++" block has C++ linkage. Comments and preprocessor lines (so
// the definition of VX_EXPORT itself) are not read.
std::vector<ExportName> declared_exports(std::string_view header) {
    const std::string text = without_preprocessor_lines(without_comments(header));
    constexpr std::string_view marker = "VX_EXPORT";
    // One entry per open brace: whether C linkage holds inside it.
    std::vector<bool> c_linkage_inside;
    std::vector<ExportName> names;
    for (size_t at = 0; at < text.size(); ++at) {
        const std::string_view before = std::string_view(text).substr(0, at);
        const bool c_linkage_here = !c_linkage_inside.empty() && c_linkage_inside.back();
        if (text[at] == '{') {
            c_linkage_inside.push_back(ends_in_linkage(before, "C") ||
                                       (c_linkage_here && !ends_in_linkage(before, "C++")));
        } else if (text[at] == '}') {
            if (!c_linkage_inside.empty())
                c_linkage_inside.pop_back();
        } else if (text.compare(at, marker.size(), marker) == 0 &&
                   (at == 0 || !is_identifier_character(text[at - 1])) &&
                   !is_identifier_character(text[at + marker.size()])) {
            const size_t open = text.find('(', at);
            if (open == std::string::npos)
                break;
            const bool c_linkage = c_linkage_here || ends_in_linkage(before, "C");
            names.push_back({name_before(text, open), !c_linkage});
            at = open;
        }
    }
    return names;
}

// The export of a line of `nm -D -C`: a demangled C++ symbol is its name up to the
// parameter list.
ExportName exported_symbol(std::string_view demangled) {
    const size_t open = demangled.find('(');
    if (open == std::string_view::npos)
        return {std::string(demangled), false};
    return {std::string(demangled.substr(0, open)), true};
}

// What differs between the declared and the exported functions, each described by
// name: declared but not exported, and exported but not declared (a name twice in the
// library but once in the headers is one too many).
struct ExportDifferences {
    std::vector<std::string> missing;
    std::vector<std::string> undeclared;
};

ExportDifferences compare_exports(std::vector<ExportName> declared,
                                  std::vector<ExportName> exported) {
    std::sort(declared.begin(), declared.end());
    std::sort(exported.begin(), exported.end());
    std::vector<ExportName> missing;
    std::vector<ExportName> undeclared;
    std::set_difference(declared.begin(), declared.end(), exported.begin(), exported.end(),
                        std::back_inserter(missing));
    std::set_difference(exported.begin(), exported.end(), declared.begin(), declared.end(),
                        std::back_inserter(undeclared));
    ExportDifferences differences;
    std::transform(missing.begin(), missing.end(), std::back_inserter(differences.missing),
                   describe);
    std::transform(undeclared.begin(), undeclared.end(), std::back_inserter(differences.undeclared),
                   describe);
    return differences;
}

// One test failure for each difference, naming the function.
void expect_same_exports(const std::vector<ExportName>& declared,
                         const std::vector<ExportName>& exported) {
    const ExportDifferences differences = compare_exports(declared, exported);
    for (const std::string& name : differences.missing)
        ADD_FAILURE() << "declared in exports/ but not exported: " << name;
    for (const std::string& name : differences.undeclared)
        ADD_FAILURE() << "exported but not declared in exports/: " << name;
}

// The exports that the headers of exports/ declare. The folder is found beside the
// tests' data folder, which the build names as "<source>/tests/data".
std::vector<ExportName> exports_of_headers() {
    const std::filesystem::path folder = std::filesystem::path(VOXTANE_SOURCE_DIR) / "exports";
    std::vector<ExportName> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".h")
            continue;
        std::ifstream file(entry.path());
        const std::string header((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
        const std::vector<ExportName> declared = declared_exports(header);
        names.insert(names.end(), declared.begin(), declared.end());
    }
    return names;
}

std::vector<ExportName> exports_of_library() {
    std::vector<ExportName> names;
    for (const std::string& symbol : exported_names())
        names.push_back(exported_symbol(symbol));
    return names;
}

bool contains(const std::vector<ExportName>& names, const ExportName& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(library(), nullptr) << "dlopen: " << dlerror(); }
};

TEST_F(SharedLibrary, PooledMemoryExportsWorkThroughDlsym) {
    auto* malloc_exp = entry<decltype(VXMallocExp)>("VXMallocExp");
    auto* free_exp = entry<decltype(VXFreeExp)>("VXFreeExp");
    auto* malloc_message = entry<decltype(VXMallocMessage)>("VXMallocMessage");
    auto* free_message = entry<decltype(VXFreeMessage)>("VXFreeMessage");
    auto* malloc_value = entry<decltype(VXMallocMathValue)>("VXMallocMathValue");
    auto* free_value = entry<decltype(VXFreeMathValue)>("VXFreeMathValue");
    auto* malloc_info = entry<decltype(VXMallocAlrInfo)>("VXMallocAlrInfo");
    auto* free_info = entry<decltype(VXFreeAlrInfo)>("VXFreeAlrInfo");
    auto* malloc_types = entry<decltype(VXMallocAlrType)>("VXMallocAlrType");
    auto* free_types = entry<decltype(VXFreeAlrType)>("VXFreeAlrType");
    auto* free_heap = entry<decltype(VXFree)>("VXFree");
    ASSERT_TRUE(malloc_exp && free_exp && malloc_message && free_message && malloc_value &&
                free_value && malloc_info && free_info && malloc_types && free_types && free_heap)
        << "an export is missing";

    void* block = malloc_exp(100);
    ASSERT_NE(block, nullptr);
    std::uint32_t header[2] = {};
    std::memcpy(header, static_cast<char*>(block) - 8, sizeof header);
    EXPECT_EQ(header[0], 100u);
    EXPECT_EQ(header[1], 0u);
    std::memset(block, 1, 100);
    free_exp(block);
    EXPECT_EQ(malloc_exp(0), nullptr);
    EXPECT_EQ(malloc_exp(-1), nullptr);

    CVoxMessage* first = malloc_message();
    CVoxMessage* second = malloc_message();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    free_message(first);
    EXPECT_EQ(malloc_message(), first) << "the last returned is handed out first";
    free_message(second);
    free_message(first);
    free_message(nullptr);

    CMathValue* value = malloc_value();
    ASSERT_NE(value, nullptr);
    std::memset(value, 0, 2088);
    free_value(value);
    free_value(nullptr);

    CAlrInfo* info = malloc_info();
    ASSERT_NE(info, nullptr);
    free_info(info);
    EXPECT_EQ(malloc_info(), info);
    free_info(info);
    free_info(nullptr);

    void* types = malloc_types(3);
    ASSERT_NE(types, nullptr);
    std::memcpy(header, static_cast<char*>(types) - 8, sizeof header);
    EXPECT_EQ(header[0], 504u);
    std::memset(types, 0, 504);
    free_types(types);
    EXPECT_EQ(malloc_types(0), nullptr);
    EXPECT_EQ(malloc_types(2147483647 / 100), nullptr);
    free_types(nullptr);

    free_heap(std::malloc(32));
    free_heap(nullptr);
}

TEST_F(SharedLibrary, ExportsExactlyTheFunctionsTheHeadersDeclare) {
    const std::vector<ExportName> declared = exports_of_headers();
    const std::vector<ExportName> exported = exports_of_library();
    ASSERT_FALSE(exported.empty()) << "nm listed no symbol";
    // The headers were read: exports of each kind are among the declarations.
    for (const ExportName& name :
         {ExportName{"VXMallocExp", false}, ExportName{"ALInitAlarmGroup", false},
          ExportName{"LeaveRuntimeLock", false}, ExportName{"VXReadTranslationFile", true},
          ExportName{"VXTraceDataLogTask", true}})
        EXPECT_TRUE(contains(declared, name)) << describe(name) << " was not found in exports/";
    expect_same_exports(declared, exported);
}

// The check of the library fails, naming the function, for an export that the headers
// lack and for a declaration that the library lacks.
TEST_F(SharedLibrary, TheExportCheckFailsForAPlantedExtraOrMissingFunction) {
    const std::vector<ExportName> declared = exports_of_headers();
    const std::vector<ExportName> exported = exports_of_library();
    std::vector<ExportName> with_extra = exported;
    with_extra.push_back({"VXPlantedExtra", false});
    EXPECT_NONFATAL_FAILURE(expect_same_exports(declared, with_extra),
                            "exported but not declared in exports/: VXPlantedExtra");
    std::vector<ExportName> with_missing = declared;
    with_missing.push_back({"VXPlantedMissing", true});
    EXPECT_NONFATAL_FAILURE(
        expect_same_exports(with_missing, exported),
        "declared in exports/ but not exported: VXPlantedMissing (C++ linkage)");
}

TEST(ExportComparison, NamesEachFunctionDeclaredButMissingAndExportedButUndeclared) {
    struct Case {
        const char* what;
        std::vector<ExportName> declared;
        std::vector<ExportName> exported;
        std::vector<std::string> missing;
        std::vector<std::string> undeclared;
    };
    const ExportName trace{"VXTrace", false};
    const ExportName columns{"VXGetColumnsFromLine", true};
    const std::vector<Case> cases = {
        {"the same functions in another order", {trace, columns}, {columns, trace}, {}, {}},
        {"one planted in the library", {trace}, {trace, {"VXPlanted", false}}, {}, {"VXPlanted"}},
        {"one the library lacks",
         {trace, columns},
         {trace},
         {"VXGetColumnsFromLine (C++ linkage)"},
         {}},
        {"both ways at once",
         {trace, {"VXGone", false}},
         {trace, {"VXExtra", false}},
         {"VXGone"},
         {"VXExtra"}},
        {"declared with C linkage, exported with C++ linkage",
         {trace},
         {{"VXTrace", true}},
         {"VXTrace"},
         {"VXTrace (C++ linkage)"}},
        {"a second overload in the library",
         {columns},
         {columns, columns},
         {},
         {"VXGetColumnsFromLine (C++ linkage)"}},
        {"nothing on either side", {}, {}, {}, {}},
    };
    for (const Case& test : cases) {
        const ExportDifferences differences = compare_exports(test.declared, test.exported);
        EXPECT_EQ(differences.missing, test.missing) << test.what;
        EXPECT_EQ(differences.undeclared, test.undeclared) << test.what;
    }
}

TEST(ExportComparison, ReadsTheDeclarationsAndTheirLinkageFromAHeader) {
    const std::string header = R"(#define VX_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
extern "C" {
#endif
typedef struct Pair { int a; int b; } Pair;
// VX_EXPORT int VXCommentedOut(void);
/* VX_EXPORT int VXAlsoCommentedOut(void); */
VX_EXPORT int VXFirst(void);
VX_EXPORT char16_t* VXSpread(const char16_t* text,
                             int size);
extern "C++" {
VX_EXPORT void VXNested(int& value);
}
VX_EXPORT void* VXAfterNested(int size);
#ifdef __cplusplus
}
#endif
VX_EXPORT int VXCxx(const std::u16string& text);
extern "C" VX_EXPORT int VXOneOff(void);
VX_EXPORT_OTHER int VXNotMarked(void);
)";
    const std::vector<ExportName> expected = {
        {"VXFirst", false},       {"VXSpread", false}, {"VXNested", true},
        {"VXAfterNested", false}, {"VXCxx", true},     {"VXOneOff", false},
    };
    EXPECT_EQ(declared_exports(header), expected);
}

TEST(ExportComparison, ReadsTheNameOfALibrarySymbol) {
    EXPECT_EQ(exported_symbol("VXTrace"), (ExportName{"VXTrace", false}));
    EXPECT_EQ(exported_symbol("VXTraceTcpServerThreadBuffer(CMyBuffer*)"),
              (ExportName{"VXTraceTcpServerThreadBuffer", true}));
}

} // namespace

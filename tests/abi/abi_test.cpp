// Tests of libvoxtane.so as a host sees it: the pooled-memory exports are reached by
// name through dlopen/dlsym, and the library exports nothing but the C functions of the
// export families.
#include "exports/vx.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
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

bool is_export_family_name(std::string_view name) {
    for (std::string_view prefix : {"VX", "DB", "MT", "AP", "AL", "EV", "TR", "HO"}) {
        if (name.substr(0, 2) == prefix)
            return true;
    }
    return name == "LeaveRuntimeLock" || name == "ReleaseScopedLock";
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

TEST_F(SharedLibrary, ExportsThePoolFunctionsAndNothingOutsideTheFamilies) {
    const std::vector<std::string> names = exported_names();
    ASSERT_FALSE(names.empty()) << "nm listed no symbol";
    const std::set<std::string> present(names.begin(), names.end());
    for (const char* name : {"VXMallocExp", "VXFreeExp", "VXMallocAlrType", "VXFreeAlrType",
                             "VXMallocMessage", "VXFreeMessage", "VXMallocMathValue",
                             "VXFreeMathValue", "VXMallocAlrInfo", "VXFreeAlrInfo", "VXFree"})
        EXPECT_EQ(present.count(name), 1u) << name << " is not exported";
    for (const std::string& name : names)
        EXPECT_TRUE(is_export_family_name(name)) << name << " should not be exported";
}

} // namespace

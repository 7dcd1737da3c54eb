// vxhost: the example host program. It loads libvoxtane.so the way every program of
// the product does (from its own folder) and drives the runtime through the exports.
//
//   vxhost --product DIR      run as a program of the product folder DIR
#include "exports/vx.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The folder of this executable, with a final "/".
std::string own_folder() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "./";
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/') + 1);
}

template <class Function> Function bind(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

int usage() {
    std::fprintf(stderr, "usage: vxhost --product DIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string product;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--product") == 0 && i + 1 < argc)
            product = argv[++i];
        else
            return usage();
    }
    if (product.empty())
        return usage();

    const std::string library_path = own_folder() + VOXTANE_LIBRARY_NAME;
    void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "vxhost: cannot load %s: %s\n", library_path.c_str(), dlerror());
        return 1;
    }
    auto malloc_exp = bind<decltype(&VXMallocExp)>(library, "VXMallocExp");
    auto free_exp = bind<decltype(&VXFreeExp)>(library, "VXFreeExp");
    if (malloc_exp == nullptr || free_exp == nullptr) {
        std::fprintf(stderr, "vxhost: %s lacks the pool exports\n", library_path.c_str());
        return 1;
    }

    std::printf("runtime library: %s\n", library_path.c_str());
    std::printf("product folder:  %s\n", product.c_str());
    void* block = malloc_exp(100);
    const uint32_t stored_size = block != nullptr ? *(static_cast<uint32_t*>(block) - 2) : 0;
    std::printf("pooled block of 100 bytes: %s (header size %u)\n",
                block != nullptr ? "ok" : "failed", stored_size);
    free_exp(block);
    dlclose(library);
    return block != nullptr ? 0 : 1;
}

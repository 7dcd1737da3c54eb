// The example host on the sample application, for the tests of vxhost's commands: a
// product folder with the sample's tag lists and the application files a test names,
// vxhost run on it, and its output read line by line in order. Header-only: it uses the
// test program's VOXTANE_SOURCE_DIR and VOXTANE_HOST_PROGRAM.
//
//   test_support::ProductFolder product;
//   test_support::copy_sample_files(product, {"config/event.evt"});
//   int status = -1;
//   const std::string output = test_support::run_sample_host(product, "events 2024-12-31",
//   &status); test_support::expect_in_order(output, {"event:", "events:"});
#pragma once

#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace test_support {

// The sample's "bin/tagi.bin" and "database/tagl.txt", and each named file of its
// application folder ("config/Demo.xdc", "hst/02261220.hst").
inline void copy_sample_files(const ProductFolder& product,
                              std::initializer_list<const char*> application_files = {}) {
    namespace fs = std::filesystem;
    const fs::path sample = fs::path(VOXTANE_SOURCE_DIR) / "samples" / "product";
    const auto overwrite = fs::copy_options::overwrite_existing;
    fs::copy_file(sample / "bin" / "tagi.bin", product.bin() / "tagi.bin", overwrite);
    fs::copy_file(sample / "Apps" / "Demo" / "database" / "tagl.txt",
                  product.application_subfolder("database") / "tagl.txt", overwrite);
    for (const char* file : application_files) {
        const fs::path relative(file);
        fs::copy_file(sample / "Apps" / "Demo" / relative,
                      product.application_subfolder(relative.parent_path().string()) /
                          relative.filename(),
                      overwrite);
    }
}

// vxhost's standard output and error run on the product folder with the arguments.
inline std::string run_sample_host(const ProductFolder& product, const std::string& arguments,
                                   int* status) {
    return command_output(host_command(VOXTANE_HOST_PROGRAM,
                                       "--product '" + product.root().string() + "' " + arguments),
                          status);
}

// Fails the test unless each line is found in the output after the one before it.
inline void expect_in_order(const std::string& output, std::initializer_list<const char*> lines) {
    size_t from = 0;
    for (const char* line : lines) {
        const size_t found = output.find(line, from);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        from = found;
    }
}

} // namespace test_support

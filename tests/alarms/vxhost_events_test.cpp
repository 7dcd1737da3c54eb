// The example host's event settings commands on the sample application.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A product folder with the sample's tag lists and "event.evt".
void copy_sample(const test_support::ProductFolder& product) {
    const fs::path sample = fs::path(VOXTANE_SOURCE_DIR) / "samples" / "product";
    fs::copy_file(sample / "bin" / "tagi.bin", product.bin() / "tagi.bin",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(sample / "Apps" / "Demo" / "database" / "tagl.txt",
                  product.application_subfolder("database") / "tagl.txt",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(sample / "Apps" / "Demo" / "config" / "event.evt",
                  product.application_subfolder("config") / "event.evt",
                  fs::copy_options::overwrite_existing);
}

std::string run_host(const test_support::ProductFolder& product, const std::string& arguments,
                     int* status) {
    return test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM,
                                   "--product '" + product.root().string() + "' " + arguments),
        status);
}

void expect_in_order(const std::string& output, std::initializer_list<const char*> lines) {
    size_t from = 0;
    for (const char* line : lines) {
        const size_t found = output.find(line, from);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        from = found;
    }
}

TEST(VxhostEvents, TheSampleWatchesOneTagAndEventWatchAddsAndSaves) {
    test_support::ProductFolder product;
    copy_sample(product);
    int status = -1;
    std::string output = run_host(product, "event-settings", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output,
                    {"event logger:        1", "type 7 Tags Change", "watched:             1",
                     "watch: Level dead band 1.000000 message Level {Level}", "shut down"});

    output = run_host(product, "event-watch 'Tank[2]' 2.5 'Tank two {Tank[2]}'", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"event.evt:           saved"});

    output = run_host(product, "event-settings", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"watched:             2", "watch: Level dead band 1.000000",
                             "watch: Tank[2] dead band 2.500000 message Tank two {Tank[2]}"});
}

TEST(VxhostEvents, EventWatchRefusesABadDeadBandOrAnUnknownTag) {
    test_support::ProductFolder product;
    copy_sample(product);
    int status = -1;
    std::string output = run_host(product, "event-watch Level fast 'x'", &status);
    EXPECT_NE(status, 0) << output;
    output = run_host(product, "event-watch Nowhere 1 'x'", &status);
    EXPECT_NE(status, 0) << output;
}

} // namespace

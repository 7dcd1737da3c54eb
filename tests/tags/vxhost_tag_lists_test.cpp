// The example host and the tag lists: wherever it opens the tag database it prints the
// tags, records and ignored lines that the lists gave, and `--trace` copies the
// runtime's trace lines (the reasons of the ignored lines among them) to the standard
// error as they are written.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::ProductFolder;

struct HostRun {
    std::string output; // standard output
    std::string errors; // standard error
    int status = -1;
};

// Runs the host with the arguments, keeping its standard error in a file of the product.
HostRun run_host(const ProductFolder& product, const std::string& arguments) {
    const fs::path errors = product.root() / "host-errors.txt";
    HostRun run;
    run.output = test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM,
                                   "--product '" + product.root().string() + "' " + arguments) +
            " 2>'" + errors.string() + "'",
        &run.status);
    run.errors = test_support::read_bytes(errors);
    return run;
}

// Two application tags, a settings record, and a tag line on line 5 whose "#" was
// left out: it makes no tag.
void write_sample(const ProductFolder& product) {
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|Tank|0|2|-|",
                                  u"<[0]>|1|0|0|0|0|0|0|100|m3|7||", u"#A", u"1|Level|0|2|-|Level",
                                  u"#2|Label|0|3|-|Label"}));
}

std::string list_path(const ProductFolder& product) {
    return (product.application_subfolder("database") / "tagl.txt").string();
}

TEST(VxhostTagListsTest, EveryCommandThatOpensTheDatabasePrintsWhatTheListsGave) {
    ProductFolder product;
    write_sample(product);
    for (const char* command : {"get Tank", "eval 'Tank + 1'", "expand '{Tank}'"}) {
        SCOPED_TRACE(command);
        const HostRun run = run_host(product, command);
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("tags read:           3 (1 internal, 0 soft-PLC, 0 base "
                                  "project, 2 application)\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("records read:        1\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("lines ignored:       1 (each is traced: see --trace)\n"),
                  std::string::npos)
            << run.output;
    }
}

TEST(VxhostTagListsTest, TraceOptionCopiesTheTraceToStandardError) {
    ProductFolder product;
    write_sample(product);
    const std::string reason = "Tag list " + list_path(product) +
                               " line 5: reads as a tag line but does not begin with \"#\"";

    const HostRun traced = run_host(product, "--trace get Tank");
    EXPECT_EQ(traced.status, 0) << traced.output << traced.errors;
    EXPECT_NE(traced.errors.find(reason), std::string::npos) << traced.errors;

    const HostRun quiet = run_host(product, "get Tank");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errors.find(reason), std::string::npos) << "without --trace: " << quiet.errors;
}

TEST(VxhostTagListsTest, AMissingListIsNamedInTheTrace) {
    ProductFolder product;
    write_sample(product);
    fs::remove(product.application_subfolder("database") / "tagl.txt");
    const HostRun run = run_host(product, "--trace get Tank");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Tag list " + list_path(product) + " does not exist"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("Incompatible database format('" + list_path(product) + "')."),
              std::string::npos)
        << "the message of the failed open stays";
    EXPECT_EQ(run.output.find("tags read:"), std::string::npos);
}

} // namespace

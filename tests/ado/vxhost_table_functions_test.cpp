// A user's first try of the database script functions: `vxhost eval` with ADOGETDATA on
// the sample's database, whose "DatabaseDefaults.xml" names the SQLite file Demo.db.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(VxhostTableFunctionsTest, EvalReadsTheSamplesTanksIntoATag) {
    test_support::ProductFolder product;
    const fs::path sample = fs::path(VOXTANE_SOURCE_DIR) / "samples" / "product";
    fs::copy_file(sample / "bin" / "tagi.bin", product.bin() / "tagi.bin",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(sample / "Apps" / "Demo" / "database" / "tagl.txt",
                  product.application_subfolder("database") / "tagl.txt",
                  fs::copy_options::overwrite_existing);
    for (const char* file : {"DatabaseDefaults.xml", "Demo.db"})
        fs::copy_file(sample / "Apps" / "Demo" / "config" / file,
                      product.application_subfolder("config") / file,
                      fs::copy_options::overwrite_existing);
    int status = -1;
    // The count of matching rows, then (read after the call) the first row's level.
    const std::string output = test_support::command_output(
        test_support::host_command(
            VOXTANE_HOST_PROGRAM,
            "--product '" + product.root().string() +
                "' eval 'ADOGETDATA(0, \"Level\", \"Tanks\", \"Level > 20\") * 1000 + Level'"),
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("value:               2042.5\n"), std::string::npos) << output;
    EXPECT_NE(output.find("quality:             192\n"), std::string::npos) << output;
}

} // namespace

// The README's first queries: vxhost's eval of DBSELECT and DBEXECUTE, and a global
// procedure that walks a cursor, on the sample's "Demo.xdc" and its database.
#include "tests/support/sample_host.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(VxhostSql, TheReadmesFirstQueriesRunOnTheSample) {
    test_support::ProductFolder product;
    // The update writes to the database, so the test works on its own copy of the sample.
    test_support::copy_sample_files(product, {"config/Demo.xdc", "config/Demo.db"});
    int status = -1;
    std::string output = test_support::run_sample_host(
        product, "eval 'DBSELECT(\"Demo\", \"Tanks\", \"\", \"\", \"level > 20\", \"\", 100)'",
        &status);
    ASSERT_EQ(status, 0) << output;
    // The line break in the expected text keeps a longer number, such as 20, from matching.
    EXPECT_NE(output.find("value:               2\n"), std::string::npos) << output;
    output = test_support::run_sample_host(
        product, "eval 'DBEXECUTE(\"Demo\", \"UPDATE Tanks SET level = level + 1 WHERE id = 2\")'",
        &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("value:               1\n"), std::string::npos) << output;

    const fs::path script = product.root() / "walk.gis";
    // Opening the cursor already puts the first row into Label and Level, so the loop starts at
    // row 2 and moves twice for three rows. A move that fails leaves the loop early, and the
    // cursor is closed either way.
    test_support::write_bytes(
        script, "Function TankReport()\n"
                "    Dim cursor, report, row\n"
                "    cursor = DBCURSOROPEN(\"Demo\", \"Tanks\", \"\", \"name,level\", "
                "\"Label,Level\", \"id\")\n"
                "    If cursor <= 0 Then\n"
                "        TankReport = \"no cursor: \" & cursor\n"
                "        Exit Function\n"
                "    End If\n"
                "    report = $Label & \" \" & $Level\n"
                "    For row = 2 To DBCURSORROWCOUNT(cursor)\n"
                "        If DBCURSORNEXT(cursor) <> 0 Then\n"
                "            Exit For\n"
                "        End If\n"
                "        report = report & \"; \" & $Label & \" \" & $Level\n"
                "    Next\n"
                "    Call DBCURSORCLOSE(cursor)\n"
                "    TankReport = report\n"
                "End Function\n");
    // Packing must come first: the run below finds TankReport by name among the packed procedures.
    output = test_support::run_sample_host(product, "pack-procedures '" + script.string() + "'",
                                           &status);
    ASSERT_EQ(status, 0) << output;
    output = test_support::run_sample_host(product, "run TankReport", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("result:              Tank 1 42.5; Tank 2 18.25; Tank 3 88\n"),
              std::string::npos)
        << output;
}

} // namespace

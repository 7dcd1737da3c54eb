// The README's first queries: vxhost's eval of DBSELECT and DBEXECUTE, and a global
// procedure that walks a cursor, on the sample's "Demo.xdc" and its database.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A product folder with the sample's tag lists, connection file and database.
void copy_sample(const test_support::ProductFolder& product) {
    const fs::path sample = fs::path(VOXTANE_SOURCE_DIR) / "samples" / "product";
    fs::copy_file(sample / "bin" / "tagi.bin", product.bin() / "tagi.bin",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(sample / "Apps" / "Demo" / "database" / "tagl.txt",
                  product.application_subfolder("database") / "tagl.txt",
                  fs::copy_options::overwrite_existing);
    for (const char* file : {"Demo.xdc", "Demo.db"})
        fs::copy_file(sample / "Apps" / "Demo" / "config" / file,
                      product.application_subfolder("config") / file,
                      fs::copy_options::overwrite_existing);
}

std::string run_host(const test_support::ProductFolder& product, const std::string& arguments,
                     int* status) {
    return test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM,
                                   "--product '" + product.root().string() + "' " + arguments),
        status);
}

TEST(VxhostSql, TheReadmesFirstQueriesRunOnTheSample) {
    test_support::ProductFolder product;
    copy_sample(product);
    int status = -1;
    std::string output = run_host(
        product, "eval 'DBSELECT(\"Demo\", \"Tanks\", \"\", \"\", \"level > 20\", \"\", 100)'",
        &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("value:               2\n"), std::string::npos) << output;
    output = run_host(
        product, "eval 'DBEXECUTE(\"Demo\", \"UPDATE Tanks SET level = level + 1 WHERE id = 2\")'",
        &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("value:               1\n"), std::string::npos) << output;

    const fs::path script = product.root() / "walk.gis";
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
    output = run_host(product, "pack-procedures '" + script.string() + "'", &status);
    ASSERT_EQ(status, 0) << output;
    output = run_host(product, "run TankReport", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("result:              Tank 1 42.5; Tank 2 18.25; Tank 3 88\n"),
              std::string::npos)
        << output;
}

} // namespace

// The example host's procedure commands: `pack-procedures FILE...` writes the runtime
// procedures file that the runtime then reads, and `run PROCEDURE [ARGS]` runs a global
// procedure that writes tags and prints its value.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::ProductFolder;

// The host's output with its error stream, where the traces of a failed run go.
std::string run_host(const std::string& arguments, int* status) {
    // The redirection stands behind the arguments, so a test that looks for a trace finds it in
    // the same string as the printed result.
    return test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM, arguments + " 2>&1"), status);
}

TEST(VxhostProcedures, PackedProceduresRunAndWriteTags) {
    ProductFolder product;
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|Tank|4|2|-|Level"}));
    const std::filesystem::path fill = product.root() / "scriptgraphics.gis";
    const std::filesystem::path twice = product.root() / "scriptglobal.gis";
    // With n = 3 the loop writes 1.5, 3 and 4.5 to Tank[1] to Tank[3], and the return value joins
    // the last two. This file is UTF-8 with a mark and the next one is ANSI, so one pack command
    // has to read both encodings.
    test_support::write_text_file(
        fill,
        u"Function Fill(ByVal n)\r\n Dim i\r\n For i = 1 To n\r\n  $Tank[i] = i * 1.5\r\n "
        u"Next\r\n Fill = $Tank[2] & \" \" & $Tank[3]\r\nEnd Function\r\n",
        test_support::TextEncoding::utf8_with_mark);
    // Err.Raise stands on the fifth line of the whole file, which is the line number the trace of
    // Bad must report. Counted from Sub Bad it would be the second.
    test_support::write_text_file(
        twice,
        u"Function Twice(ByVal x)\r\n Twice = x * 2 & \" units\"\r\nEnd Function\r\nSub Bad()\r\n "
        u"Err.Raise 77, \"x\", \"boom\"\r\nEnd Sub\r\n",
        test_support::TextEncoding::ansi);
    // The single quotes keep a path with spaces together as one shell argument.
    const std::string folder = "--product '" + product.root().string() + "' ";
    int status = -1;
    // Packing has to come before the runs below, which find Fill, Twice and Bad only through the
    // packed file.
    std::string output = run_host(
        folder + "pack-procedures '" + fill.string() + "' '" + twice.string() + "'", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("scriptrt.rtgis"), std::string::npos) << output;

    // Tank[2] is 2 * 1.5 = 3 and Tank[3] is 4.5. The whole number is joined without decimals,
    // hence "3 4.5".
    output = run_host(folder + "run Fill 3", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("result:              3 4.5"), std::string::npos) << output;
    output = run_host(folder + "run Twice 21", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("result:              42 units"), std::string::npos) << output;
    // Only the trace is checked here, not the status. It must name the source file, the procedure,
    // the line, the text and the number given to Err.Raise.
    output = run_host(folder + "run Bad", &status);
    EXPECT_NE(
        output.find(
            "trace:               RunGlobalProcedureOnServer: Runtime Error => Procedure File "
            "'scriptglobal.gis' Function Bad : Line 5 : boom (77)."),
        std::string::npos)
        << output;
    // The outer quotes are for the shell, so the host receives one argument with double quotes
    // inside it. The run must end with a failure status.
    output = run_host(folder + "run Twice 'a \"b\"'", &status);
    EXPECT_NE(status, 0) << output;

    // A source file that does not exist must show in the exit status as well.
    output = run_host(folder + "pack-procedures /no/such.gis", &status);
    EXPECT_NE(status, 0) << output;
}

} // namespace

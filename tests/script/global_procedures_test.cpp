// The global procedures: the runtime procedures file read through CPELBinaryFile with
// its map of script files, the reload that compiles it, and the file the pack export
// writes, read back by the same reader.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/pel_binary_file.h"
#include "foundation/voxtane_app.h"
#include "platform/fault_injection.h"
#include "platform/module_table.h"
#include "platform/retry_wait.h"
#include "script/global_procedures.h"
#include "script/script_runtime.h"

#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::path_text;
using test_support::TagDatabaseFixture;
using test_support::to_utf8;

// The name scriptrt.rtgis is also what the fault injections below match on, so the path here and
// those filters have to change together.
std::filesystem::path runtime_file(const TagDatabaseFixture& fixture) {
    return fixture.product.application_subfolder("config") / "scriptrt.rtgis";
}

// Writes the runtime procedures file as the development environment does: scrambled
// UTF-16 through CPELBinaryFile.
void write_runtime_file(const TagDatabaseFixture& fixture, std::u16string_view text) {
    CPELBinaryFile file(true);
    // An ASSERT in a void helper ends only the helper. If the open fails, the test is marked
    // failed but the caller carries on, and its later checks then run against a missing or older
    // file.
    ASSERT_TRUE(file.Open(path_text(runtime_file(fixture)), CFile::modeCreate | CFile::modeWrite));
    file.WriteString(text);
    file.Close();
}

// Each call builds a fresh reader, so nothing from an earlier load can leak into the next check.
// The load result goes out through answer, 1 for loaded and 0 for not, and the object is returned
// in both cases so that tests can look at what a failed load had already gathered.
CGlobalProcedureFiles loaded_files(int& answer) {
    CGlobalProcedureFiles files;
    files.SetFolder(APGetAppPath());
    answer = files.Load();
    return files;
}

// The layout is a heading line, the number of sections, one pair of start line and file name for
// each section, a closing line number, then the source itself. Here the starts are 1, 40 and 95
// and the closing number is 120. The short source does not reach those lines, because mapping
// works from the numbers alone.
const char16_t* three_files = u"Global procedures\r\n"
                              u"3\r\n"
                              u"1\r\nC:\\App\\Scripts\\scriptstartup.gis\r\n"
                              u"40\r\nC:\\App\\Scripts\\scriptgraphics.gis\r\n"
                              u"95\r\nC:\\App\\Scripts\\scriptglobal.gis\r\n"
                              u"120\r\n"
                              u"Sub Main()\r\nEnd Sub\r\n";

TEST(GlobalProcedures, TheFileLoadsAndItsSectionsMapLinesBackToTheirFiles) {
    TagDatabaseFixture fixture;
    write_runtime_file(fixture, three_files);
    int answer = 0;
    const CGlobalProcedureFiles files = loaded_files(answer);
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(files.GetSource(), u"Sub Main()\r\nEnd Sub\r\n");
    EXPECT_EQ(files.last_procedure_line(), 120);
    ASSERT_EQ(files.start_lines(), (std::vector<uint32_t>{1, 40, 95}));

    struct Case {
        uint32_t line;
        const char* file;
        uint32_t relative;
    };
    const Case cases[] = {{100, "scriptglobal.gis", 6},   {95, "scriptglobal.gis", 1},
                          {94, "scriptgraphics.gis", 55}, {40, "scriptgraphics.gis", 1},
                          {1, "scriptstartup.gis", 1},    {39, "scriptstartup.gis", 39},
                          {0, "scriptglobal.gis", 0}};
    for (const Case& c : cases) {
        // MapLineToFile takes the line by reference and overwrites it with the relative number, so
        // it works on a copy and the second check reads the rewritten value.
        uint32_t line = c.line;
        EXPECT_EQ(to_utf8(files.MapLineToFile(line)), c.file) << "line " << c.line;
        EXPECT_EQ(line, c.relative) << "line " << c.line;
    }
}

TEST(GlobalProcedures, NamesKeepTheirFoldersOnlyWhenTheBackslashIsAtTheStart) {
    TagDatabaseFixture fixture;
    write_runtime_file(fixture,
                       u"x\r\n3\r\n1\r\n\\a.gis\r\n5\r\nb.gis\r\n9\r\nC:\\x\\c.gis\r\n12\r\n");
    int answer = 0;
    const CGlobalProcedureFiles files = loaded_files(answer);
    ASSERT_EQ(answer, 1);
    for (auto [line, name] : {std::pair{2u, "\\a.gis"}, {6u, "b.gis"}, {10u, "c.gis"}}) {
        uint32_t mapped = line;
        EXPECT_EQ(to_utf8(files.MapLineToFile(mapped)), name);
    }
}

TEST(GlobalProcedures, ShortAndEmptyFilesLoadAsThePartSays) {
    struct Case {
        const char* what;
        const char16_t* text;
        int answer;
        size_t sections;
        int32_t last_line;
    };
    // A count that is zero, negative or not a number is a successful load with no sections, and
    // the text after it is dropped. Running out of lines inside the map is a failure, but the
    // sections read so far stay: in "ends inside a pair" the start 7 already counts as a second
    // section without its name. The last line stays 1 until the closing number is read. 4000000000
    // would wrap to a negative 32-bit number and pass as an empty map; the expected 0 rules that
    // out.
    const Case cases[] = {
        {"no sections", u"heading\r\n0\r\nignored text\r\n", 1, 0, 1},
        {"a negative count", u"heading\r\n-2\r\n", 1, 0, 1},
        {"a count that is no number", u"heading\r\nmany\r\n", 1, 0, 1},
        {"ends after a file name", u"heading\r\n1\r\n1\r\nscriptglobal.gis\r\n", 0, 1, 1},
        {"ends inside a pair", u"heading\r\n2\r\n1\r\na.gis\r\n7\r\n", 0, 2, 1},
        {"no second line", u"heading\r\n", 0, 0, 1},
        {"no source after the last line", u"heading\r\n1\r\n1\r\na.gis\r\n3\r\n", 1, 1, 3},
        {"a damaged count far above the sections held", u"heading\r\n4000000000\r\n1\r\na.gis\r\n",
         0, 1, 1},
    };
    for (const Case& c : cases) {
        TagDatabaseFixture fixture;
        write_runtime_file(fixture, c.text);
        int answer = -1;
        const CGlobalProcedureFiles files = loaded_files(answer);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(files.start_lines().size(), c.sections) << c.what;
        EXPECT_EQ(files.last_procedure_line(), c.last_line) << c.what;
        if (c.answer == 1 && c.sections == 0) {
            EXPECT_TRUE(files.GetSource().empty()) << c.what;
        }
        // With no sections there is nothing to subtract, so the line comes back unchanged under
        // the default name scriptglobal.gis.
        uint32_t line = 7;
        if (c.sections == 0) {
            EXPECT_EQ(to_utf8(files.MapLineToFile(line)), "scriptglobal.gis") << c.what;
            EXPECT_EQ(line, 7u) << c.what;
        }
    }
}

TEST(GlobalProcedures, AFileThatRefusesOpensIsReadUntilTheSixthAttempt) {
    TagDatabaseFixture fixture;
    // Replaces the real sleep between attempts, so the failing loads here take no time.
    const platform::scoped_wait_observer no_sleep([](std::chrono::milliseconds) {});
    int answer = -1;
    loaded_files(answer);
    EXPECT_EQ(answer, 0) << "a missing file";
    // Written before any fault is armed, otherwise the open for writing would itself be counted
    // and refused.
    write_runtime_file(fixture, three_files);
    for (int refused : {1, 5}) {
        std::vector<std::unique_ptr<platform::scoped_file_fault>> faults;
        // Fault i refuses the i-th open, so faults 1 to 5 leave the sixth attempt free to succeed.
        // The vector lives for one round only, which disarms its faults before the next round sets
        // up its own.
        for (int i = 1; i <= refused; ++i)
            faults.push_back(std::make_unique<platform::scoped_file_fault>(
                platform::file_operation::open, i, "scriptrt.rtgis"));
        loaded_files(answer);
        EXPECT_EQ(answer, 1) << refused << " refused opens";
    }
    std::vector<std::unique_ptr<platform::scoped_file_fault>> faults;
    for (int i = 1; i <= 6; ++i)
        faults.push_back(std::make_unique<platform::scoped_file_fault>(
            platform::file_operation::open, i, "scriptrt.rtgis"));
    loaded_files(answer);
    EXPECT_EQ(answer, 0) << "six refused opens";
}

// The attempts are counted as opens of the file, the waits between them by the wait
// hook, which stands in for the sleep.
TEST(GlobalProcedures, AMissingFileIsTriedSixTimesAHundredMillisecondsApart) {
    TagDatabaseFixture fixture;
    std::vector<std::chrono::milliseconds> waits;
    const platform::scoped_wait_observer observer(
        [&waits](std::chrono::milliseconds wait) { waits.push_back(wait); });
    // The fault is set for the 1000th open, which is never reached, so it serves purely as a
    // counter. The opens fail because no file was written.
    const platform::scoped_file_fault opens(platform::file_operation::open, 1000, "scriptrt.rtgis");
    int answer = -1;
    const CGlobalProcedureFiles files = loaded_files(answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(opens.counted_calls(), 6);
    // Six attempts have five gaps between them; there is no wait after the last failure.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(100)));
    EXPECT_TRUE(files.GetSource().empty());
}

TEST(GlobalProcedures, AFileThatAppearsWhileTheReaderWaitsIsRead) {
    for (int appears_after : {1, 2, 5}) {
        TagDatabaseFixture fixture;
        int waits = 0;
        // The file is created from inside the wait callback, that is, between two attempts. The
        // value 5 is the last wait there is, so only the sixth attempt can find the file.
        const platform::scoped_wait_observer observer([&](std::chrono::milliseconds) {
            if (++waits == appears_after)
                write_runtime_file(fixture, three_files);
        });
        int answer = -1;
        const CGlobalProcedureFiles files = loaded_files(answer);
        EXPECT_EQ(answer, 1) << appears_after;
        EXPECT_EQ(waits, appears_after) << "the attempt after the file appeared reads it";
        EXPECT_EQ(files.GetSource(), u"Sub Main()\r\nEnd Sub\r\n") << appears_after;
    }
}

TEST(GlobalProcedures, TheReloadCompilesTheSourceAndCountsEachReload) {
    TagDatabaseFixture fixture;
    write_runtime_file(fixture, three_files);
    CScriptRuntime& script = ScriptRuntime();
    // The stamp lives in the shared script runtime, so the checks compare with its value at the
    // start and not with fixed numbers.
    const uint32_t before = script.GlobalProceduresStamp;
    VXReloadGlobalProcedures();
    // The compiled text is the source with one more line feed at its end.
    EXPECT_EQ(script.CompiledGlobalProcedures, u"Sub Main()\r\nEnd Sub\r\n\n");
    EXPECT_EQ(script.GlobalProceduresStamp, before + 1);

    // A source that does not compile, a missing compiler and a missing file leave no
    // program, and each reload still counts.
    write_runtime_file(fixture, u"x\r\n1\r\n1\r\na.gis\r\n2\r\nSub A()\r\nLoop\r\nEnd Sub\r\n");
    // The map of this file is complete, so it loads; the Loop without a Do is what stops the
    // compile. The program from the reload before is cleared, not kept.
    VXReloadGlobalProcedures();
    EXPECT_TRUE(script.CompiledGlobalProcedures.empty());
    EXPECT_EQ(script.GlobalProceduresStamp, before + 2);

    // A good source is put back first, so that only the hidden compiler can explain the empty
    // program.
    write_runtime_file(fixture, three_files);
    ASSERT_TRUE(platform::set_module_hidden(u"PelScriptCompiler.dll", true));
    VXReloadGlobalProcedures();
    // Hiding is a plain switch with no scope object to undo it, so it is turned back right after
    // the reload.
    ASSERT_TRUE(platform::set_module_hidden(u"PelScriptCompiler.dll", false));
    EXPECT_TRUE(script.CompiledGlobalProcedures.empty());
    EXPECT_EQ(script.GlobalProceduresStamp, before + 3);

    std::filesystem::remove(runtime_file(fixture));
    VXReloadGlobalProcedures();
    EXPECT_TRUE(script.CompiledGlobalProcedures.empty());
    EXPECT_EQ(script.GlobalProceduresStamp, before + 4);
}

TEST(GlobalProcedures, TheStampCountsPastItsWrapWithoutZero) {
    TagDatabaseFixture fixture;
    // Adding one to 0xFFFFFFFF gives 0 in 32 bits, and the counter steps over that to 1. No
    // procedures file exists here, so this also covers a reload that finds nothing.
    ScriptRuntime().GlobalProceduresStamp = 0xFFFFFFFFu;
    VXReloadGlobalProcedures();
    EXPECT_EQ(ScriptRuntime().GlobalProceduresStamp, 1u);
}

TEST(GlobalProcedures, PackedScriptFilesReadBackWithTheirMap) {
    TagDatabaseFixture fixture;
    const std::filesystem::path folder = fixture.product.root() / "scripts";
    std::filesystem::create_directories(folder);
    using test_support::TextEncoding;
    // The four files differ in encoding, line ends and final line end, and one is empty, so the
    // pack has to bring them all to one form before it can count lines.
    test_support::write_text_file(folder / "scriptstartup.gis", u"Dim started\r\nstarted = 1\r\n",
                                  TextEncoding::utf16_with_mark);
    test_support::write_text_file(folder / "scriptgraphics.gis", u"Sub Paint()\nEnd Sub",
                                  TextEncoding::utf8_with_mark);
    test_support::write_text_file(folder / "empty.gis", u"", TextEncoding::ansi);
    test_support::write_text_file(folder / "scriptglobal.gis",
                                  u"Function Two()\r\n Two = 2\r\nEnd Function\r\n",
                                  TextEncoding::ansi);
    const std::vector<std::u16string> paths = {
        path_text(folder / "scriptstartup.gis"), path_text(folder / "scriptgraphics.gis"),
        path_text(folder / "empty.gis"), path_text(folder / "scriptglobal.gis")};
    // The array holds bare pointers into the strings of paths, which must therefore outlive the
    // call and stay unchanged.
    std::vector<const char16_t*> arguments;
    for (const std::u16string& path : paths)
        arguments.push_back(path.c_str());
    ASSERT_EQ(VXPackGlobalProcedures(arguments.data(), static_cast<int>(arguments.size())), 1);

    int answer = 0;
    const CGlobalProcedureFiles files = loaded_files(answer);
    ASSERT_EQ(answer, 1);
    // Each start is the previous start plus the lines of the previous file: 1 + 2 = 3, 3 + 2 = 5,
    // and the empty file adds nothing, so the fourth also starts at 5. The closing number is the
    // total of 2 + 2 + 0 + 3 = 7 lines.
    EXPECT_EQ(files.start_lines(), (std::vector<uint32_t>{1, 3, 5, 5}));
    EXPECT_EQ(files.section_files(),
              (std::vector<std::u16string>{u"scriptstartup.gis", u"scriptgraphics.gis",
                                           u"empty.gis", u"scriptglobal.gis"}));
    EXPECT_EQ(files.last_procedure_line(), 7);
    // The bare line feed in scriptgraphics.gis has become a full line end, and the one missing at
    // its end was added. Without that, End Sub and Function Two() would run together on one line.
    EXPECT_EQ(files.GetSource(),
              u"Dim started\r\nstarted = 1\r\nSub Paint()\r\nEnd Sub\r\nFunction Two()\r\n Two = "
              u"2\r\nEnd Function\r\n");
    // Two sections start at 5, and the later one wins, so an empty file never claims a line: 6 - 5
    // + 1 = 2 in scriptglobal.gis.
    uint32_t line = 6;
    EXPECT_EQ(files.MapLineToFile(line), u"scriptglobal.gis");
    EXPECT_EQ(line, 2u);
    line = 4;
    EXPECT_EQ(files.MapLineToFile(line), u"scriptgraphics.gis");
    EXPECT_EQ(line, 2u);
    EXPECT_NE(test_support::read_bytes(runtime_file(fixture)).find("Sub"), 0u)
        << "the file is scrambled";
    // The length 5 is passed because the pattern contains zero bytes, where a plain C string would
    // end after the S. It is how "Sub" begins in unscrambled UTF-16.
    EXPECT_EQ(test_support::read_bytes(runtime_file(fixture)).find("S\0u\0b", 0, 5),
              std::string::npos);

    for (platform::file_operation operation :
         {platform::file_operation::write, platform::file_operation::rename}) {
        const platform::scoped_file_fault fault(operation, 1, "scriptrt.rtgis");
        const char16_t* one = paths[0].c_str();
        EXPECT_EQ(VXPackGlobalProcedures(&one, 1), 0);
        // Shows that the pack failed through the injected fault and not for some other reason.
        EXPECT_TRUE(fault.fired());
        const CGlobalProcedureFiles kept = loaded_files(answer);
        // The refused pack had one file, so four sections can only come from the earlier pack.
        EXPECT_EQ(kept.start_lines().size(), 4u) << "a failed write leaves the previous file";
    }

    const char16_t* missing = u"/no/such/file.gis";
    EXPECT_EQ(VXPackGlobalProcedures(&missing, 1), 0);
    // The file really exists under this name, so the refusal comes from the name and not from a
    // failed read. The map is read line by line, and a line end inside a name would shift every
    // entry after it.
    test_support::write_text_file(folder / "two\nlines.gis", u"Sub A()\r\nEnd Sub\r\n",
                                  TextEncoding::utf16_with_mark);
    const std::u16string broken_name = path_text(folder / "two\nlines.gis");
    const char16_t* broken = broken_name.c_str();
    EXPECT_EQ(VXPackGlobalProcedures(&broken, 1), 0)
        << "a name with a line end cannot stand in the map";
    EXPECT_EQ(VXPackGlobalProcedures(nullptr, 1), 0);
}

} // namespace

// Tests of the retentive store: the exact bytes of "retentiv.txt" and "retentiv.bin",
// values surviving a close and reopen and a killed process, real values read back
// exactly, old "%f" records, texts with bars and line ends (escaped, while other texts
// keep their earlier records), removed and no longer retentive tags, short records, and
// the files staying paired when "retentiv.bin" cannot be opened or is missing.
#include "tests/tags/tag_write_fixture.h"

#include "exports/vx.h"
#include "platform/fault_injection.h"
#include "tags/retentive_store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_support::read_bytes;
using test_support::TagDatabaseFixture;
using test_support::TagWriteSample;
using test_support::to_utf8;
using test_support::TraceCapture;
using test_support::utf16le_bytes;

// Holds RuntimeLock for the whole save. The tests call this before they look at the files or
// reopen, so a value under test has reached the disk by then.
void flush() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    FlushRetentiveValues(*TagDatabaseFixture::database());
}

// The sample opens its database while it is constructed, so SetUp only checks the result; a
// failure there skips the test body. Files a test writes by hand are therefore loaded only by a
// later reopen().
class RetentiveStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }
    std::filesystem::path file(const char* name) const {
        return sample.fixture.product.application_subfolder("database") / name;
    }
    // Stands in for a restart: the database is closed before DBOpen loads the retentive files
    // again. A failed ASSERT here leaves only this helper, and the calling test runs on.
    void reopen() {
        DBClose(0);
        ASSERT_EQ(DBOpen(), 1);
    }
    TagWriteSample sample;
};

// A name line and its record are a pair: the text file starts with the byte order mark FF FE and
// holds one name per line, the binary file one record of 100 bytes per line.
TEST_F(RetentiveStoreTest, FlushWritesTheReferenceLineAndTheRecord) {
    VXWriteInt(sample.ref(u"Counter"), 40, -1);
    flush();
    EXPECT_EQ(read_bytes(file("retentiv.txt")), "\xFF\xFE" + utf16le_bytes(u"Counter\r\n"));
    std::string record = utf16le_bytes(u"40");
    // "40" takes 4 bytes in UTF-16, so 96 zero bytes fill up the record.
    record.resize(100, '\0');
    EXPECT_EQ(read_bytes(file("retentiv.bin")), record);
    reopen();
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"40");
}

// Two writes before a flush leave one pending entry, and the last value, 6, is the one to save.
// After the flush Counter already owns record 1, so 8 replaces 6 in place and only Note adds a
// record: 200 bytes, not 300.
TEST_F(RetentiveStoreTest, ElementWrittenTwiceBetweenFlushesIsSavedOnceWithItsLastValue) {
    VXWriteInt(sample.ref(u"Counter"), 5, -1);
    VXWriteInt(sample.ref(u"Counter"), 6, -1);
    EXPECT_EQ(TagDatabaseFixture::database()->RetentivePending().Size(), 1u);
    flush();
    EXPECT_TRUE(TagDatabaseFixture::database()->RetentivePending().Empty());
    VXWriteInt(sample.ref(u"Counter"), 8, -1);
    VXWriteString(sample.ref(u"Note"), u"n", -1);
    flush();
    EXPECT_EQ(read_bytes(file("retentiv.txt")), "\xFF\xFE" + utf16le_bytes(u"Counter\r\nNote\r\n"));
    EXPECT_EQ(read_bytes(file("retentiv.bin")).size(), 200u);
    reopen();
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"8");
    EXPECT_EQ(TagWriteSample::text(u"Note"), u"n");
}

// Six decimals would turn 1e-7 into 0.000000, and -2.5e300 written out in full would not fit into
// 50 characters, so the saved text must be both short and exact. Note is written once, before the
// loop, and its cut text has to survive all five restarts.
TEST_F(RetentiveStoreTest, RealsReadBackExactlyAndTextsKeepFiftyCharacters) {
    const double reals[] = {1e-7, 0.1234567, 0.1, -2.5e300, 123456789.125};
    const std::u16string sixty(60, u'q');
    VXWriteString(sample.ref(u"Note"), sixty.c_str(), -1);
    for (double value : reals) {
        SCOPED_TRACE(value);
        VXWriteDouble(sample.ref(u"Level"), value, -1);
        flush();
        reopen();
        EXPECT_EQ(TagWriteSample::cell(u"Level")->real_value(), value);
    }
    EXPECT_EQ(TagWriteSample::text(u"Note"), sixty.substr(0, 50));
}

// Record 1 belongs to Level and record 2 to Counter, by line order. A bar followed by a plain
// character ends the stored text, so "17|x" loads as 17.
TEST_F(RetentiveStoreTest, OldSixDecimalTextsStillLoad) {
    test_support::write_text_file(file("retentiv.txt"), u"Level\r\nCounter\r\n");
    std::string bin = utf16le_bytes(u"2.500000");
    bin.resize(100, '\0');
    std::string second = utf16le_bytes(u"17|x");
    second.resize(100, '\0');
    test_support::write_bytes(file("retentiv.bin"), bin + second);
    reopen();
    EXPECT_EQ(TagWriteSample::cell(u"Level")->real_value(), 2.5);
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"17");
}

// Record n belongs to line n even when the line is not loaded. Gone names no tag and Int is not
// retentive, yet both use up their numbers, so Counter gets "3" from the third record. Closing the
// gaps would give it a value saved for another tag.
TEST_F(RetentiveStoreTest, LinesOfRemovedOrNoLongerRetentiveTagsKeepTheirNumbers) {
    test_support::write_text_file(file("retentiv.txt"), u"Gone\r\nInt\r\nCounter\r\n");
    std::string bin;
    for (const char16_t* text : {u"1", u"2", u"3"}) {
        std::string record = utf16le_bytes(text);
        record.resize(100, '\0');
        bin += record;
    }
    test_support::write_bytes(file("retentiv.bin"), bin);
    reopen();
    EXPECT_EQ(TagWriteSample::text(u"Int"), u"0");
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"3");
    VXWriteString(sample.ref(u"Note"), u"new", -1);
    flush();
    // Three lines exist, so Note gets number 4, and its record starts at byte (4 - 1) * 100 = 300;
    // "new" fills the first 6 bytes.
    EXPECT_EQ(TagWriteSample::cell(u"Note")->retentive_record, 4u);
    EXPECT_EQ(read_bytes(file("retentiv.bin")).substr(300, 6), utf16le_bytes(u"new"));
}

// The second record has 2 bytes instead of 100. It is skipped as a whole, so Counter stays 0 and
// does not become 9, while the complete record before it still loads.
TEST_F(RetentiveStoreTest, ShortRecordIsTracedAndSkipped) {
    test_support::write_text_file(file("retentiv.txt"), u"Note\r\nCounter\r\n");
    std::string bin = utf16le_bytes(u"a");
    bin.resize(100, '\0');
    test_support::write_bytes(file("retentiv.bin"), bin + utf16le_bytes(u"9"));
    TraceCapture traces;
    reopen();
    EXPECT_TRUE(traces.holds(u"DATABASE::LoadRetentiveValues::FREAD: 2"));
    EXPECT_EQ(TagWriteSample::text(u"Note"), u"a");
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"0");
}

// A name line without its record would shift the pairing for whatever is added later, so a failed
// open must leave the text file uncreated and the element pending. The fault ends with its block,
// and the next flush then saves 11.
TEST_F(RetentiveStoreTest, NothingIsAppendedWhileTheBinaryFileCannotBeOpened) {
    VXWriteInt(sample.ref(u"Counter"), 11, -1);
    {
        platform::scoped_file_fault fault(platform::file_operation::open, 1, "retentiv.bin");
        flush();
    }
    EXPECT_FALSE(std::filesystem::exists(file("retentiv.txt")));
    EXPECT_EQ(TagDatabaseFixture::database()->RetentivePending().Size(), 1u);
    flush();
    reopen();
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"11");
}

// Here the open succeeds and the write of the record fails. The element may leave the pending list
// only once its record is written, otherwise 12 would be lost unless the tag were written again.
TEST_F(RetentiveStoreTest, RecordThatCouldNotBeWrittenWaitsForTheNextFlush) {
    VXWriteInt(sample.ref(u"Counter"), 12, -1);
    {
        platform::scoped_file_fault fault(platform::file_operation::write, 1, "retentiv.bin");
        flush();
    }
    EXPECT_EQ(TagDatabaseFixture::database()->RetentivePending().Size(), 1u);
    flush();
    reopen();
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"12");
}

// The two name lines already claim records 1 and 2 although no binary file exists, so Level must
// get number 3. With number 1 its value would be loaded into Counter at the next restart. Counter
// itself stays 0, since no value was saved for it.
TEST_F(RetentiveStoreTest, NewRecordsFollowTheLinesWhenTheBinaryFileWasMissingAtLoad) {
    test_support::write_text_file(file("retentiv.txt"), u"Counter\r\nNote\r\n");
    reopen();
    VXWriteDouble(sample.ref(u"Level"), 4.5, -1);
    flush();
    EXPECT_EQ(TagWriteSample::cell(u"Level")->retentive_record, 3u);
    reopen();
    EXPECT_EQ(TagWriteSample::cell(u"Level")->real_value(), 4.5);
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"0");
}

// A bar, CR or LF takes two characters in the record, so "12\r\n" needs 2 + 2 * 2 = 6. Such a pair
// is never split: after 48 letters a bar still fits and fills the record to 50, after 49 letters
// it is dropped whole and 49 characters remain.
TEST(RetentiveRecordTest, RecordsHoldFiftyCharactersAndDecodeToTheirValueText) {
    const std::u16string bar = u"|\uFDD0";
    struct Case {
        std::u16string text;
        std::u16string decoded;
        size_t units; // the characters the record holds
    } cases[] = {{u"", u"", 0},
                 {u"40", u"40", 2},
                 {std::u16string(49, u'a'), std::u16string(49, u'a'), 49},
                 {std::u16string(50, u'b'), std::u16string(50, u'b'), 50},
                 {std::u16string(51, u'c'), std::u16string(50, u'c'), 50},
                 {u"12\r\n", u"12\r\n", 6},
                 {u"a|b", u"a|b", 4},
                 {std::u16string(48, u'd') + u"|", std::u16string(48, u'd') + u"|", 50},
                 {std::u16string(49, u'e') + u"|", std::u16string(49, u'e'), 49},
                 {std::u16string(49, u'f') + u"\r", std::u16string(49, u'f'), 49},
                 {u"\u00e9\u20ac", u"\u00e9\u20ac", 2}};
    for (const Case& c : cases) {
        const CRetentiveRecord record = EncodeRetentiveRecord(c.text);
        EXPECT_EQ(DecodeRetentiveRecord(record), c.decoded) << to_utf8(c.text);
        // A character takes two bytes, so the unused part starts at byte 2 * units and must be
        // zero up to the end; leftovers there would be read as text.
        for (size_t at = 2 * c.units; at < record.size(); ++at)
            EXPECT_EQ(record[at], 0) << to_utf8(c.text) << " byte " << at;
    }
    const CRetentiveRecord record = EncodeRetentiveRecord(u"a|b");
    EXPECT_EQ(std::string(record.begin(), record.begin() + 8), utf16le_bytes(u"a" + bar + u"b"));
}

// The record a text had before bars and line ends were escaped: its first 50 characters.
CRetentiveRecord earlier_record(std::u16string_view text) {
    // Cutting to 50 characters first keeps the bytes within the 100 of a record, so the resize
    // only pads and the copy below cannot run past the end.
    std::string bytes = utf16le_bytes(text.substr(0, 50));
    bytes.resize(100, '\0');
    CRetentiveRecord record{};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return record;
}

TEST(RetentiveRecordTest, TextsWithoutBarsOrLineEndsKeepTheirEarlierRecords) {
    const std::u16string texts[] = {u"",
                                    u"plain",
                                    u"-12.5",
                                    u"C:\\data\\x",
                                    u"\u00e9\u20ac\uFDD0\uFDD1",
                                    u"\x02 tab\t\x01",
                                    std::u16string(50, u'z'),
                                    std::u16string(70, u'y')};
    for (const std::u16string& text : texts) {
        EXPECT_EQ(EncodeRetentiveRecord(text), earlier_record(text)) << to_utf8(text);
        EXPECT_EQ(DecodeRetentiveRecord(earlier_record(text)), text.substr(0, 50)) << to_utf8(text);
    }
}

TEST(RetentiveRecordTest, EarlierRecordsWithBarsOrLineEndsStillEndThere) {
    // Earlier versions wrote these characters as they were; their text ends at them.
    struct Case {
        std::u16string stored;
        std::u16string decoded;
    } const cases[] = {{u"17|x", u"17"},
                       {u"|abc", u""},
                       {u"a|\u00e9", u"a"},
                       {u"a||b", u"a"},
                       {u"a|", u"a"},
                       {u"a|\uFDD3", u"a"},
                       {u"line\r\n|\uFDD0", u"line"},
                       {u"x\ny", u"x"},
                       {std::u16string(49, u'g') + u"|\uFDD0", std::u16string(49, u'g')}};
    for (const Case& c : cases)
        EXPECT_EQ(DecodeRetentiveRecord(earlier_record(c.stored)), c.decoded) << to_utf8(c.stored);
}

TEST_F(RetentiveStoreTest, TextsWithBarsAndLineEndsComeBackWholeAfterARestart) {
    const std::u16string texts[] = {u"a|b",
                                    u"|",
                                    u"||",
                                    u"|start",
                                    u"end|",
                                    u"|\uFDD0",
                                    u"a|\uFDD0|\uFDD1b",
                                    u"\uFDD0\uFDD2",
                                    u"",
                                    u"two\r\nlines",
                                    u"\r",
                                    u"\n",
                                    u"x|\r\n|y",
                                    std::u16string(48, u'h') + u"|",
                                    std::u16string(25, u'|'),
                                    u"plain"};
    for (const std::u16string& text : texts) {
        VXWriteString(sample.ref(u"Note"), text.c_str(), -1);
        flush();
        reopen();
        EXPECT_EQ(TagWriteSample::text(u"Note"), text) << to_utf8(text);
        // A different value between the cases, so that each one is really read back.
        VXWriteString(sample.ref(u"Note"), u"between", -1);
        flush();
    }
}

// The child writes the retentive counters and an array whose elements get their first
// record one by one, flushing after every round; each value names its element. It
// reports each round on the pipe and is killed in the middle of the loop.
[[noreturn]] void write_until_killed(const test_support::ProductFolder& product, int report) {
    test_support::QuietRuntime runtime(product);
    if (DBOpen() != 1)
        _exit(2);
    const CVar counter = test_support::ReferenceSample::var(u"Counter");
    for (int round = 1;; ++round) {
        VXWriteInt(&counter, 1000000 + round, -1);
        // Round 1 writes elements 0 and 1, round 2 adds element 2 and round 3 element 3, so new
        // records are added while older ones are being rewritten.
        for (int element = 0; element <= 3 && element <= round; ++element) {
            const std::u16string text =
                u"Arr[" + test_support::to_u16(std::to_string(element)) + u"]";
            const CVar var = test_support::ReferenceSample::var(text.c_str());
            // The millions name the owner and the rest the round: element 3 in round 41 holds
            // 5000041. A record paired with the wrong name thus shows up after the load.
            VXWriteInt(&var, (element + 2) * 1000000 + round, -1);
        }
        flush();
        const char tick = 1;
        // Sent only after the flush has returned, so a tick received by the parent proves that
        // this round was saved.
        if (write(report, &tick, 1) != 1)
            _exit(3);
    }
}

TEST(RetentiveKillTest, KilledWriterLeavesEveryElementWithOneOfItsOwnValues) {
    std::unique_ptr<test_support::TagWriteSample> sample =
        std::make_unique<test_support::TagWriteSample>();
    const test_support::ProductFolder& product = sample->fixture.product;
    // Closed before the fork, so that the child opens the database for itself and the parent does
    // not hold it open meanwhile.
    DBClose(0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        write_until_killed(product, pipe_ends[1]);
    }
    // The parent must give up its copy of the write end; otherwise read would block forever
    // instead of returning 0 when the child ends early.
    close(pipe_ends[1]);
    char ticks[40];
    size_t seen = 0;
    while (seen < sizeof ticks) {
        // Only the number of ticks matters, so the buffer is filled from its start again; the
        // shrinking limit stops the count at exactly 40.
        const ssize_t got = read(pipe_ends[0], ticks, sizeof ticks - seen);
        ASSERT_GT(got, 0) << "the writer ended early";
        seen += static_cast<size_t>(got);
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the writer is really gone before the files are loaded. The check below also
    // tells a kill from the child's own exits with 2 or 3.
    waitpid(child, &status, 0);
    close(pipe_ends[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(DBOpen(), 1);
    const int counter = TagWriteSample::cell(u"Counter")->integer_value();
    EXPECT_EQ(counter / 1000000, 1) << counter;
    // Forty ticks mean at least forty saved rounds, and the kill may come some rounds later, so
    // only a lower bound can be tested.
    EXPECT_GE(counter % 1000000, static_cast<int>(sizeof ticks));
    // An element holds a value of its own (or, killed before its first save, none).
    for (int element = 0; element <= 3; ++element) {
        const int value = TagWriteSample::cell(u"Arr", element)->integer_value();
        EXPECT_TRUE(value == 0 || value / 1000000 == element + 2) << element << ": " << value;
    }
}

} // namespace

// The example host's event and events commands on the sample application, as a new user
// tries them: log an event, then list the day it went to, from the day's file and, with
// [Alarm] Format 1, from the event database.
#include "tests/support/sample_host.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::ProductFolder;

// "YYYY-MM-DD" of the one day file in the alarm folder ("evYYMMDD.evt"); empty when
// there is not exactly one.
std::string day_of_the_day_file(const ProductFolder& product) {
    // Both the count and the last matching day are kept, because the answer is only usable when a
    // single day file exists. When two event commands fall on either side of midnight there can be
    // two files, and the caller then gets an empty day.
    std::string day;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(product.application_subfolder("alarm"))) {
        const std::string name = entry.path().filename().string();
        // Twelve characters are "ev", six for the date and ".evt". The length check also keeps the
        // substr offsets below inside the name.
        if (name.size() != 12 || name.rfind("ev", 0) != 0 || entry.path().extension() != ".evt")
            continue;
        ++files;
        // The century is fixed, so ev240101.evt gives 2024-01-01.
        day = "20" + name.substr(2, 2) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2);
    }
    return files == 1 ? day : "";
}

TEST(VxhostEventLog, AnEventLoggedGoesToTheDaysFileAndIsListed) {
    ProductFolder product;
    test_support::copy_sample_files(product, {"config/event.evt"});
    // Starting at -1 means that a zero seen later was put there by the helper.
    int status = -1;
    std::string output = test_support::run_sample_host(product, "event 5 'Pump started'", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("type 5 Custom Messages, message Pump started"), std::string::npos)
        << output;
    EXPECT_NE(output.find("stored:              day file"), std::string::npos) << output;
    output = test_support::run_sample_host(product, "event 6 'Second one'", &status);
    ASSERT_EQ(status, 0) << output;

    // The day comes from the file's name and not from the clock, so the listing asks for exactly
    // the day under which the events were stored.
    const std::string day = day_of_the_day_file(product);
    ASSERT_FALSE(day.empty());
    output = test_support::run_sample_host(product, "events " + day, &status);
    ASSERT_EQ(status, 0) << output;
    // The positions are kept to compare the order: the type 5 event was logged first and has to be
    // listed before the type 6 one.
    const size_t first = output.find("Custom Messages  user Guest");
    const size_t second = output.find("System Warning");
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find("Pump started"), std::string::npos) << output;
    EXPECT_LT(first, second) << output;
    EXPECT_NE(output.find("events:              2"), std::string::npos) << output;

    // A day without events is a normal answer, with status 0 and a count of 0. The history command
    // differs here and fails for a day that has no file.
    output = test_support::run_sample_host(product, "events 1999-01-01", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("events:              0"), std::string::npos) << output;
}

TEST(VxhostEventLog, WithFormatOneTheEventGoesToTheDatabase) {
    ProductFolder product;
    test_support::copy_sample_files(product, {"config/event.evt"});
    product.write_application_file(ProductFolder::default_application_file() +
                                   u"[Alarm]\r\nFormat=1\r\n");
    // SQLite takes a file of zero length as an empty database, so the Events table named below
    // does not exist before the command runs.
    test_support::write_bytes(product.application_subfolder("config") / "events.db", "");
    test_support::write_bytes(product.application_subfolder("config") / "EventHistory.xml",
                              "<DatabaseConfiguration><Primary engine=\"sqlite\" "
                              "database=\"events.db\" table=\"Events\"/></DatabaseConfiguration>");
    int status = -1;
    std::string output = test_support::run_sample_host(product, "event 5 'Valve closed'", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("stored:              event database"), std::string::npos) << output;
    // The event must go to the database instead of the day file, not to both.
    EXPECT_TRUE(fs::is_empty(product.application_subfolder("alarm")));

    // The event has the current time, so it is listed on today's local date (or, when
    // the run crosses midnight, yesterday's).
    const std::time_t now = std::time(nullptr);
    // Stays empty when neither day lists the event, and both expectations after the loop then
    // fail.
    std::string found;
    for (const std::time_t moment : {now, now - 24 * 3600}) {
        std::tm local = {};
        localtime_r(&moment, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y-%m-%d", &local);
        output = test_support::run_sample_host(product, std::string("events ") + day, &status);
        ASSERT_EQ(status, 0) << output;
        if (output.find("Valve closed") != std::string::npos)
            found = output;
    }
    EXPECT_NE(found.find("Custom Messages  user Guest"), std::string::npos) << found;
    EXPECT_NE(found.find("events:              1"), std::string::npos) << found;
}

TEST(VxhostEventLog, BadWordsAreRefusedWithAWord) {
    ProductFolder product;
    test_support::copy_sample_files(product, {"config/event.evt"});
    int status = -1;
    // Each entry breaks one rule: an event type of 9, a type that is no number, month 13, a day
    // its month lacks and a word for a date. February 2024 has 29 days, so a check for 31 days
    // alone would let 2024-02-30 through.
    const char* refused[] = {"event 9 'x'", "event five 'x'", "events 2024-13-01",
                             "events 2024-02-30", "events yesterday"};
    for (const char* arguments : refused) {
        const std::string output = test_support::run_sample_host(product, arguments, &status);
        EXPECT_NE(status, 0) << arguments << "\n" << output;
    }
}

} // namespace

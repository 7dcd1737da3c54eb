// The example host's trend commands on the sample application: vxhost plays the trend
// program with the sample's groups file, records rows of its SQLite group, starts, ends
// and shows a batch, reads the rows back, and synchronises the group with a secondary
// database on PostgreSQL.
#include "tests/ado/database_fixture.h"
#include "tests/support/sample_host.h"

namespace ado_test {
namespace {

namespace fs = std::filesystem;

TEST(VxhostTrend, TheSampleGroupRecordsBatchesReadsAndSynchronises) {
    test_support::ProductFolder product;
    test_support::copy_sample_files(
        product, {"config/TrendGroups.txt", "config/TREND001.trd", "config/Trend.db"});
    int status = -1;
    std::string output =
        test_support::run_sample_host(product,
                                      "trend-record Line1 2 batch-start Line1 lot7 first lot "
                                      "trend-record 1 2 batch-end 1 batch Line1 lot7 "
                                      "trend Line1 2000-01-01T00:00Z 300000",
                                      &status);
    EXPECT_EQ(status, 0) << output;
    // The batch's second row lies inside it (a row of the batch's first millisecond may
    // fall before a batch read's window, which spans the batch's whole milliseconds).
    test_support::expect_in_order(output, {"trend group 1: Line1, 2 tags", "row 1 added",
                                           "row 2 added", "batch lot7 started", "row 2 added",
                                           "batch ended", "batch lot7: ", "Flow=0  Pump=0",
                                           " rows\n", "Flow=0  Pump=0", "4 rows\n"});

    output = test_support::run_sample_host(product, "batch 1 lot8", &status);
    EXPECT_NE(status, 0);
    test_support::expect_in_order(output, {"batch lot8 not found"});

    // A secondary database on PostgreSQL takes the group's rows.
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    ASSERT_NE(server, nullptr) << test_support::PostgresqlServer::Failure();
    CDatabaseFixture fixture(postgresql_engine());
    test_support::write_bytes(
        product.application_subfolder("config") / "TREND001.trd",
        "<DatabaseConfiguration>\n"
        "  <Primary engine=\"sqlite\" database=\"Trend.db\" table=\"TREND001\"/>\n"
        "  <Secondary engine=\"postgresql\" database=\"" +
            attribute_text(server->ConnectionText()) + "\" table=\"" +
            fixture.Table("TREND001_HOST1") + "\"/>\n</DatabaseConfiguration>\n");
    output =
        test_support::run_sample_host(product, "trend-sync Line1 2000-01-01T00:00 now", &status);
    EXPECT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"synchronisation done, state 1"});
}

} // namespace
} // namespace ado_test

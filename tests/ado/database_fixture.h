// The fixture of the database library's tests: a configuration folder in a temporary
// directory, the configuration files written into it, and the tables opened through the
// runtime's wrappers (so the module table, the binding and our library all take part).
// Each engine the library runs on is one CDatabaseEngine; PostgreSQL runs on the test
// program's own server (tests/support/postgresql_server.h).
//
//   CDatabaseFixture fixture(sqlite_engine());
//   void* table = fixture.Open(u"AlarmHistory.xml");
#pragma once

#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace ado_test {

struct CDatabaseEngine {
    const char* name;
    const char* engine; // the configuration's engine attribute
    // The database attribute of a half: an SQLite file name (made empty in the folder
    // first, as an installer would) or the server's connection text.
    std::string (*database)(const std::filesystem::path& folder, const std::string& file);
    // A database attribute that names a database that cannot be reached.
    std::string (*unreachable)();
};

const CDatabaseEngine& sqlite_engine();
const CDatabaseEngine& postgresql_engine();
inline std::string engine_name(const ::testing::TestParamInfo<const CDatabaseEngine*>& info) {
    return info.param->name;
}

// The columns of the tests' table, with their type codes, and its keys.
inline const std::vector<std::u16string> test_column_names = {
    u"Ev_Time", u"Ev_Tag", u"Ev_Value", u"Ev_Count", u"Ev_Acked", u"Ev_Deleted"};
inline const std::vector<int32_t> test_column_types = {
    hvado_time_stamp, hvado_text, hvado_double, hvado_integer, hvado_boolean, hvado_boolean};
inline constexpr int test_column_count = 6;

// A time stamp of the tests: 2026-01-01 plus `step` milliseconds and 7 ticks of 100 ns
// (below a microsecond, so an engine that keeps microseconds would lose it).
FILETIME test_time(int step);

// One row of the tests' table.
struct CTestRow {
    FILETIME time;
    std::u16string tag;
    double value;
    int count;
    bool acked;
    bool deleted;
};
CTestRow test_row(int step);
std::vector<_CHvADOValue> row_values(const CTestRow& row);

class CDatabaseFixture {
public:
    explicit CDatabaseFixture(const CDatabaseEngine& engine);
    ~CDatabaseFixture();

    const std::filesystem::path& folder() const { return folder_.path(); }
    // A table name of this fixture's own (each fixture has fresh tables on the server).
    std::string Table(const std::string& base) const { return base + suffix_; }

    // Writes a configuration file with the halves' element texts, such as
    // Half("t1") = `engine="sqlite" database="t1.db" table="t1"`.
    void WriteConfiguration(const std::u16string& file, const std::string& primary,
                            const std::string& secondary = {}) const;
    // The attributes of a half of this engine on the database `file` and the table.
    std::string Half(const std::string& file, const std::string& table,
                     const std::string& extra = {}) const;

    // Opens a configuration file with the tests' columns in mode 2 or 10.
    void* Open(const std::u16string& file, int mode = 10,
               const std::vector<std::u16string>& names = test_column_names) const;

    // Queries every row (or those of the criteria) oldest first; the rows read.
    std::vector<CTestRow> ReadRows(void* table, const std::vector<_CHvADOCriteria>& criteria = {},
                                   int order_direction = 1, int row_limit = 0,
                                   int* count = nullptr) const;

    const CDatabaseEngine& engine;

private:
    test_support::TemporaryFolder folder_;
    std::string suffix_;
};

namespace fixture_detail {

inline std::string sqlite_database(const std::filesystem::path& folder, const std::string& file) {
    // An empty file is an empty SQLite database.
    if (!std::filesystem::exists(folder / file))
        std::ofstream(folder / file).close();
    return file;
}

inline std::string postgresql_database(const std::filesystem::path&, const std::string&) {
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    return server != nullptr ? server->ConnectionText() : std::string("host=/nonexistent");
}

} // namespace fixture_detail

inline const CDatabaseEngine& sqlite_engine() {
    static const CDatabaseEngine engine{"SQLite", "sqlite", &fixture_detail::sqlite_database,
                                        [] { return std::string("missing/none.db"); }};
    return engine;
}

inline const CDatabaseEngine& postgresql_engine() {
    static const CDatabaseEngine engine{
        "PostgreSQL", "postgresql", &fixture_detail::postgresql_database,
        // Port 1 on the loopback: refused at once.
        [] { return std::string("host=127.0.0.1 port=1 dbname=postgres connect_timeout=5"); }};
    return engine;
}

inline FILETIME test_time(int step) {
    const uint64_t start_of_2026 = 134117856000000000ull; // 2026-01-01 00:00 UTC
    const uint64_t count = start_of_2026 + static_cast<uint64_t>(step) * 10000u + 7u;
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

inline CTestRow test_row(int step) {
    return CTestRow{
        test_time(step), step % 2 == 0 ? u"A" : u"B", step * 1.5, step, step % 3 == 0, false};
}

inline std::vector<_CHvADOValue> row_values(const CTestRow& row) {
    std::vector<_CHvADOValue> values(test_column_count);
    HvADOSetTS(values[0], row.time);
    HvADOSetString(values[1], row.tag.c_str());
    HvADOSetDouble(values[2], row.value);
    HvADOSetInt(values[3], row.count);
    HvADOSetBool(values[4], row.acked);
    HvADOSetBool(values[5], row.deleted);
    return values;
}

inline CDatabaseFixture::CDatabaseFixture(const CDatabaseEngine& engine_in) : engine(engine_in) {
    static std::atomic<int> made{0};
    suffix_ = "_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    GetVoxtaneApp(); // registers the sibling libraries
    if (&engine == &postgresql_engine()) {
        EXPECT_NE(test_support::PostgresqlServer::Shared(), nullptr)
            << test_support::PostgresqlServer::Failure();
    }
}

inline CDatabaseFixture::~CDatabaseFixture() = default;

inline void CDatabaseFixture::WriteConfiguration(const std::u16string& file,
                                                 const std::string& primary,
                                                 const std::string& secondary) const {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatabaseConfiguration>\n";
    if (!primary.empty())
        document += "  <Primary " + primary + "/>\n";
    if (!secondary.empty())
        document += "  <Secondary " + secondary + "/>\n";
    document += "</DatabaseConfiguration>\n";
    test_support::write_bytes(folder() / test_support::to_utf8(file), document);
}

// Escapes a text for an XML attribute in double quotes.
inline std::string attribute_text(const std::string& text) {
    std::string escaped;
    for (char character : text) {
        if (character == '"')
            escaped += "&quot;";
        else if (character == '&')
            escaped += "&amp;";
        else if (character == '<')
            escaped += "&lt;";
        else
            escaped += character;
    }
    return escaped;
}

inline std::string CDatabaseFixture::Half(const std::string& file, const std::string& table,
                                          const std::string& extra) const {
    return std::string("engine=\"") + engine.engine + "\" database=\"" +
           attribute_text(engine.database(folder(), file)) + "\" table=\"" + attribute_text(table) +
           "\"" + (extra.empty() ? "" : " " + extra);
}

inline void* CDatabaseFixture::Open(const std::u16string& file, int mode,
                                    const std::vector<std::u16string>& names) const {
    std::vector<const char16_t*> name_texts;
    for (const std::u16string& name : names)
        name_texts.push_back(name.c_str());
    const int32_t keys[] = {0, 1};
    const int32_t time_column[] = {0, -1};
    const std::u16string folder_text = test_support::path_text(folder());
    const std::u16string path = folder_text + u"/" + file;
    return HvADOOpenFromConfig(path.c_str(), folder_text.c_str(), test_column_count,
                               name_texts.data(), test_column_types.data(), 2, keys, 1, time_column,
                               mode);
}

inline std::vector<CTestRow>
CDatabaseFixture::ReadRows(void* table, const std::vector<_CHvADOCriteria>& criteria,
                           int order_direction, int row_limit, int* count) const {
    const int32_t order[] = {0, order_direction};
    const int rows = HvADOQuery(table, 0, nullptr, static_cast<int>(criteria.size()),
                                criteria.data(), 1, order, row_limit);
    if (count != nullptr)
        *count = rows;
    std::vector<CTestRow> read;
    std::vector<_CHvADOValue> values(test_column_count + 1);
    while (HvADONext(table, values.data())) {
        CTestRow row;
        HvADOGetTS(values[0], row.time);
        CPelString<64> tag;
        HvADOGetStringProperty(values[1], tag);
        row.tag = tag.GetString();
        row.value = HvADOGetDouble(values[2]);
        row.count = HvADOGetInt(values[3]);
        row.acked = HvADOGetBool(values[4]) != 0;
        row.deleted = HvADOGetBool(values[5]) != 0;
        EXPECT_EQ(values[test_column_count].type, hvado_integer) << "the bias follows the row";
        EXPECT_EQ(HvADOGetInt(values[test_column_count]), 0) << "times are UTC";
        read.push_back(row);
    }
    HvADOEndQuery(table);
    return read;
}

} // namespace ado_test

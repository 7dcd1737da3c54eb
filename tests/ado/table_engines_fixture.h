// The fixture of the table engines' tests: a product folder whose tag database holds the
// tags the engines write and read (a class array, real and text arrays, lists of names,
// types, values, keys and update columns, an index tag, four text tags S0 to S3), and a
// "DatabaseDefaults.xml" in its configuration folder whose primary and secondary databases are on
// one engine (or, for the transfer between engines, each on its own). Tables are made through the
// library; SQL of the tests' own (constraints, checks that a table is still there) runs
// on the engine directly.
//
//   TableEnginesFixture fixture(sqlite_engine());
//   fixture.MakeTable(0, u"tanks", {{u"A", u"1.5", u"1", u"0", u"2026-01-01 10:00"}});
#pragma once

#include "exports/ap.h"
#include "exports/vx.h"
#include "history/table_engines.h"
#include "tests/ado/database_fixture.h"
#include "tests/tags/tag_database_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ado_test {

// The columns of the tests' tables: Name text, Level real, Count integer, On boolean,
// When time stamp.
inline CTableColumnList test_table_columns() {
    return CTableColumnList{
        {u"Name", u"Level", u"Count", u"On", u"When"},
        {hvado_text, hvado_double, hvado_integer, hvado_boolean, hvado_time_stamp}};
}

class TableEnginesFixture {
public:
    // The primary database on `primary`, the secondary on `secondary`.
    TableEnginesFixture(const CDatabaseEngine& primary, const CDatabaseEngine& secondary)
        : primary_engine(primary), secondary_engine(secondary), database_(primary) {
        tags.write_database_file("class.lst",
                                 {u"Classes", u"Class:Motor", u"Name|x|3|Name", u"Level|x|2|Level",
                                  u"Count|x|1|Count", u"When|x|3|When"});
        tags.write_database_file(
            "tagl.txt",
            test_support::TagDatabaseFixture::lines(
                {u"Application tags", u"0|M|3|4|Motor|Motors", u"#1|Lv|3|2|-|Levels",
                 u"#2|Plain|0|2|-|Plain", u"#3|Names|6|3|-|Names", u"#4|Types|6|1|-|Types",
                 u"#5|Values|6|3|-|Values", u"#6|Keys|2|3|-|Keys", u"#7|Upd|2|1|-|Update",
                 u"#8|Idx|0|1|-|Index", u"#9|Txt|3|3|-|Texts", u"#10|S0|0|3|-|Own",
                 u"#11|S1|0|3|-|Own", u"#12|S2|0|3|-|Own", u"#13|S3|0|3|-|Own"}));
        opened = DBOpen();
        folder = test_support::to_utf8(APGetAppConfigPath());
        WriteDefaults();
    }
    explicit TableEnginesFixture(const CDatabaseEngine& engine)
        : TableEnginesFixture(engine, engine) {}

    // A name of this fixture's own (fresh tables on the server).
    std::u16string Table(const std::string& base) const {
        return test_support::to_u16(database_.Table(base));
    }

    // Makes the table on the database of the selector with the columns, then adds the
    // rows (value texts by column) with InsertTableRow.
    void MakeTable(int selector, const std::u16string& table,
                   const std::vector<std::vector<std::u16string>>& rows,
                   const CTableColumnList& columns = test_table_columns()) const {
        HvADODBConfig config;
        HvADOLoadDefaultDBConfigEx(config, APGetAppConfigPath());
        if (selector == 1)
            config.primary = config.secondary;
        config.primary.table_name.assign(table);
        config.primary.create_missing_table = 1;
        std::vector<const char16_t*> names;
        for (const std::u16string& name : columns.names)
            names.push_back(name.c_str());
        void* handle = HvADOOpenEx(config, APGetAppConfigPath(), columns.count(), names.data(),
                                   columns.types.data());
        ASSERT_NE(handle, nullptr) << test_support::to_utf8(table);
        HvADOClose(handle);
        for (const auto& row : rows)
            ASSERT_EQ(InsertTableRow(selector, 0, table, columns, row), 1);
    }

    // The rows of the table as texts "Name|Level|Count|On|When", sorted; {"<none>"} when
    // the table does not open.
    std::vector<std::string> Rows(int selector, const std::u16string& table,
                                  const CTableColumnList& columns = test_table_columns()) const {
        HvADODBConfig config;
        HvADOLoadDefaultDBConfigEx(config, APGetAppConfigPath());
        if (selector == 1)
            config.primary = config.secondary;
        config.primary.table_name.assign(table);
        config.primary.create_missing_table = 0;
        std::vector<const char16_t*> names;
        for (const std::u16string& name : columns.names)
            names.push_back(name.c_str());
        void* handle = HvADOOpenEx(config, APGetAppConfigPath(), columns.count(), names.data(),
                                   columns.types.data());
        if (handle == nullptr)
            return {"<none>"};
        std::vector<std::string> rows;
        HvADOQuery(handle, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        std::vector<_CHvADOValue> values(static_cast<size_t>(columns.count()) + 1);
        while (HvADONext(handle, values.data())) {
            std::string row;
            for (int i = 0; i < columns.count(); ++i) {
                CPelString<64> text;
                HvADOGetStringProperty(values[i], text);
                row += (i > 0 ? "|" : "") + test_support::to_utf8(text.GetString());
            }
            rows.push_back(row);
        }
        HvADOClose(handle);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Runs SQL on the database of the selector; false when it failed.
    bool RunSql(int selector, const std::string& sql) const {
        const CDatabaseEngine& engine = selector == 1 ? secondary_engine : primary_engine;
        if (&engine == &postgresql_engine()) {
            bool ok = false;
            test_support::PostgresqlServer::Shared()->RunSql(sql, &ok);
            return ok;
        }
        sqlite3* connection = nullptr;
        const std::string path = folder + "/" + (selector == 1 ? "second.db" : "first.db");
        bool ok = sqlite3_open(path.c_str(), &connection) == SQLITE_OK &&
                  sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(connection);
        return ok;
    }

    // Tag values, element by element.
    static CVar Element(const char16_t* name, int index, const char16_t* member = nullptr) {
        std::u16string text =
            std::u16string(name) + u"[" + test_support::to_u16(std::to_string(index)) + u"]";
        if (member != nullptr)
            text += std::u16string(u".") + member;
        CVar var{};
        DBGetVarExt(&var, text.c_str(), nullptr);
        return var;
    }
    static void SetText(const char16_t* name, int index, const char16_t* value,
                        const char16_t* member = nullptr) {
        const CVar var = Element(name, index, member);
        VXWriteString(&var, value, -1);
    }
    static std::string Text(const char16_t* name, int index, const char16_t* member = nullptr) {
        const CVar var = Element(name, index, member);
        char16_t buffer[1100] = {};
        VXReadStringExt(&var, buffer, 1100, nullptr, nullptr);
        return test_support::to_utf8(buffer);
    }
    // Fills a list tag from element 0.
    static void SetList(const char16_t* name, const std::vector<std::u16string>& texts) {
        for (size_t i = 0; i < texts.size(); ++i)
            SetText(name, static_cast<int>(i), texts[i].c_str());
    }

    const CDatabaseEngine& primary_engine;
    const CDatabaseEngine& secondary_engine;
    test_support::TagDatabaseFixture tags;
    int opened = 0;
    std::string folder; // the configuration folder, where the defaults are

private:
    std::string Half(const CDatabaseEngine& engine, const std::string& file) const {
        return std::string("engine=\"") + engine.engine + "\" database=\"" +
               attribute_text(engine.database(folder, file)) + "\" table=\"unused\"";
    }
    void WriteDefaults() const {
        const std::string document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatabaseConfiguration>\n  <Primary " +
            Half(primary_engine, "first.db") + "/>\n  <Secondary " +
            Half(secondary_engine, "second.db") + "/>\n</DatabaseConfiguration>\n";
        test_support::write_bytes(std::filesystem::path(folder) / "DatabaseDefaults.xml", document);
    }

    CDatabaseFixture database_;
};

} // namespace ado_test

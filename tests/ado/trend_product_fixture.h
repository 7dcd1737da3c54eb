// The fixture of the trend tests on our database library: a product folder whose tag
// database holds a real, an integer, a text and a boolean tag trended in group 1, a
// database trend group of the four (group 1, "TREND001.trd" in the configuration folder)
// on one engine, the batch history tables named for this fixture, and a UTC test clock.
//
//   CTrendProduct product(sqlite_engine());
//   ASSERT_EQ(product.AddAt(utc_time(2026, 7, 1, 10, 0), 1), 1);
#pragma once

#include "exports/tr.h"
#include "exports/vx.h"
#include "history/history_runtime.h"
#include "platform/clock.h"
#include "tests/ado/database_fixture.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/tags/tag_database_fixture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ado_test {

// The FILETIME of a UTC calendar time.
inline FILETIME utc_time(int year, unsigned month, unsigned day, int hour, int minute) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    const int64_t seconds = date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60;
    return platform::unix_time_to_filetime(seconds, 0);
}

inline constexpr uint64_t units_per_minute = 600000000ull;

inline uint64_t count_of(FILETIME time) {
    return platform::filetime_to_u64(time);
}

inline FILETIME plus_minutes(FILETIME time, int64_t minutes) {
    return platform::u64_to_filetime(count_of(time) +
                                     static_cast<uint64_t>(minutes * int64_t(units_per_minute)));
}

inline CVar tag_var(const char16_t* name) {
    CVar var{};
    DBGetVarExt(&var, name, nullptr);
    return var;
}

class CTrendProduct {
public:
    // `zone` is the process's time zone for the fixture's life; the clock starts unset
    // (the system's) until SetClock. The batch tables of the two halves have names of
    // their own unless `one_batch_table_name` (for halves in different databases).
    explicit CTrendProduct(const CDatabaseEngine& engine, bool one_batch_table_name = false,
                           const char* zone = "Europe/Berlin")
        : zone_(zone), database(engine) {
        GetVoxtaneApp().m_history.Renew();
        batch_table = database.Table("BatchHistory");
        batch_secondary_table =
            one_batch_table_name ? batch_table : database.Table("BatchHistorySecondary");
        tags.product.write_application_file(
            test_support::ProductFolder::default_application_file() + u"[Trend]\r\n" +
            u"TREND001BATCHPRI=" + test_support::to_u16(batch_table) + u"\r\n" +
            u"TREND001BATCHSEC=" + test_support::to_u16(batch_secondary_table) + u"\r\n");
        GetVoxtaneApp().m_profileCache.DropAll(); // the runtime read the file at its start
        // Each tag trended in group 1.
        tags.write_database_file("tagl.txt",
                                 {u"Application tags", u"0|REAL|0|2|-|Real", u"<[0]>|1|1|1|0|",
                                  u"#I", u"#1|INT|0|1|-|Int", u"<[0]>|1|1|1|0|", u"#I",
                                  u"#2|TEXT|0|3|-|Text", u"<[0]>|1|1|1|0|", u"#I",
                                  u"#3|FLAG|0|0|-|Boolean", u"<[0]>|1|1|1|0|", u"#I"});
        EXPECT_EQ(DBOpen(), 1);
        group_table = database.Table("TREND001");
        WriteGroupConfiguration(u"TREND001.trd", Half("trend.db", group_table));
        group.storage_kind = 1;
        int column = 1;
        for (const char16_t* name : {u"REAL", u"INT", u"TEXT", u"FLAG"})
            group.tags.push_back(Tag(name, column++));
        EXPECT_EQ(TRSetGroup(0, &group), 1);
    }
    ~CTrendProduct() {
        platform::set_utc_clock_source_for_testing({});
        GetVoxtaneApp().m_history.Renew();
    }

    static CTrendTagInfo Tag(std::u16string_view name, int column) {
        CTrendTagInfo tag;
        tag.group_index = 0;
        tag.column_number = column;
        tag.tag_name = name;
        tag.column_name = std::u16string(u"C_") + std::u16string(name);
        return tag;
    }

    std::filesystem::path ConfigurationFolder() const {
        return tags.product.application_subfolder("config");
    }
    // The attributes of a half of this fixture's engine on `file` (an SQLite file of the
    // configuration folder) and the table.
    std::string Half(const std::string& file, const std::string& table) const {
        return HalfOf(database.engine, file, table);
    }
    std::string HalfOf(const CDatabaseEngine& engine, const std::string& file,
                       const std::string& table) const {
        return std::string("engine=\"") + engine.engine + "\" database=\"" +
               attribute_text(engine.database(ConfigurationFolder(), file)) + "\" table=\"" +
               attribute_text(table) + "\"";
    }
    void WriteGroupConfiguration(const std::u16string& file, const std::string& primary,
                                 const std::string& secondary = {}) const {
        std::string document = "<?xml version=\"1.0\"?>\n<DatabaseConfiguration>\n";
        if (!primary.empty())
            document += "  <Primary " + primary + "/>\n";
        if (!secondary.empty())
            document += "  <Secondary " + secondary + "/>\n";
        test_support::write_bytes(ConfigurationFolder() / test_support::to_utf8(file),
                                  document + "</DatabaseConfiguration>\n");
    }

    // Every read of the UTC clock gives this time from now on.
    void SetClock(FILETIME now) {
        clock_->store(count_of(now));
        platform::set_utc_clock_source_for_testing(
            [clock = clock_] { return platform::u64_to_filetime(clock->load()); });
    }

    // Writes the four tags: REAL and INT `step`, TEXT "t<step>" (or the given text), FLAG
    // the step's parity.
    void WriteTags(int step, double real, const std::u16string& text) const {
        const CVar real_tag = tag_var(u"REAL"), integer = tag_var(u"INT"),
                   text_tag = tag_var(u"TEXT"), flag = tag_var(u"FLAG");
        VXWriteDouble(&real_tag, real, 0);
        VXWriteInt(&integer, step, 0);
        VXWriteString(&text_tag, text.c_str(), 0);
        VXWriteInt(&flag, step % 2, 0);
    }
    // Adds a row at `time` with the tags of `step`.
    int AddAt(FILETIME time, int step) {
        SetClock(time);
        WriteTags(step, step, u"t" + test_support::to_u16(std::to_string(step)));
        return TRDBAdd(0);
    }

    struct CReadRow {
        uint64_t time;
        std::vector<double> values;
    };
    // TRDBGetRegisters of group 0 with room for `maximum` rows.
    std::vector<CReadRow> Registers(FILETIME start, int backward, double hours, int maximum,
                                    const char16_t* batch, FILETIME back_offset, int boundary,
                                    int* result = nullptr) const {
        std::vector<double> values(static_cast<size_t>(maximum) * 4, -7.0);
        std::vector<TrendRow> rows(static_cast<size_t>(maximum));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].values = &values[i * 4];
        int count = -1;
        const int answer = TRDBGetRegisters(rows.data(), &count, 0, &start, backward, hours,
                                            maximum, batch, &back_offset, boundary);
        if (result != nullptr)
            *result = answer;
        std::vector<CReadRow> read;
        for (int i = 0; i < count; ++i)
            read.push_back(
                {count_of(rows[static_cast<size_t>(i)].time),
                 std::vector<double>(values.begin() + i * 4, values.begin() + i * 4 + 4)});
        return read;
    }

private:
    test_support::ScopedTimeZone zone_;
    std::shared_ptr<std::atomic<uint64_t>> clock_ = std::make_shared<std::atomic<uint64_t>>(0);

public:
    CDatabaseFixture database;
    test_support::TagDatabaseFixture tags;
    std::string group_table;
    std::string batch_table;
    std::string batch_secondary_table;
    CTrendGroup group;
};

} // namespace ado_test

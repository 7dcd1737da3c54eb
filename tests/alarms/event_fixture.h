// A runtime on a product folder with an open tag database of an integer TANK1, a real
// Flow and a text Label, for the event record and event settings tests; the events the
// logger kept are read back with `recent_events`.
//
//   EventsFixture fixture;
//   CVar tank = fixture.var(u"TANK1");
#pragma once

#include "alarms/alarms_runtime.h"
#include "alarms/event_seams.h"
#include "exports/db.h"
#include "exports/ev.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

inline std::u16string text_of_field(const CPelString<64>& text) {
    return std::u16string(text.GetString());
}

class EventsFixture {
public:
    EventsFixture() : runtime(write_sample(product)) { opened = DBOpen(); }
    ~EventsFixture() {
        if (opened != 0)
            DBClose(0);
    }

    CVar var(const char16_t* text) const {
        CVar found = {};
        DBGetVarExt(&found, text, nullptr);
        return found;
    }
    std::filesystem::path settings_file() const {
        return product.application_subfolder("config") / "event.evt";
    }
    static std::vector<CEventInformation> recent_events() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const auto& kept = AlarmsRuntime().m_recentEvents;
        return {kept.begin(), kept.end()};
    }
    static void forget_events() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        AlarmsRuntime().m_recentEvents.clear();
    }

    ProductFolder product;
    QuietRuntime runtime;
    int opened = 0;

private:
    static const ProductFolder& write_sample(const ProductFolder& product) {
        write_text_file(product.bin() / "tagi.bin",
                        crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
        write_text_file(
            product.application_subfolder("database") / "tagl.txt",
            crlf_lines({u"Application tags", u"#1|TANK1|0|1|-|Level", u"#2|Flow|0|2|-|Flow",
                        u"#3|Label|0|3|-|Label", u"#4|Stop|0|1|-|Disable"}));
        return product;
    }
};

} // namespace test_support

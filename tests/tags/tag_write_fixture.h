// The application of the tag write tests: integer, real, boolean and text tags with and
// without range, dead band and smoothing, retentive counter, array, text and real, a pointer text
// tag and an internal tag list whose tags 27..31 hold the user tags.
//
//   TagWriteSample sample;
//   VXWriteInt(sample.ref(u"Ranged"), 150, -1);
#pragma once

#include "tests/tags/reference_sample.h"

#include "foundation/startup_options.h"
#include "tags/tags_runtime.h"

#include <string>

namespace test_support {

class TagWriteSample {
public:
    // The tag files must be on disk before DBOpen reads them. Its result is kept in opened,
    // because a fatal gtest assertion cannot stand in a constructor; the tests check it for
    // themselves.
    TagWriteSample() {
        write_internal_tags();
        // A tag line holds number, name, array size, type (0 boolean, 1 integer, 2 real, 3 text),
        // a dash and a description; the first number has no # before it. In the bracketed line
        // that follows some tags, the second value after the marker makes the tag retentive, the
        // fifth turns on smoothing, the sixth is the dead band and the eighth the upper limit: 100
        // for Ranged, 1 for RealRange.
        fixture.write_database_file("tagl.txt", {u"Application tags",
                                                 u"0|Int|0|1|-|Plain",
                                                 u"#1|Ranged|0|1|-|Range",
                                                 u"<[0]>|1|0|0|0|0|0|0|100||||",
                                                 u"#A",
                                                 u"#2|Band|0|1|-|Dead band",
                                                 u"<[0]>|1|0|0|0|0|5|0|0||||",
                                                 u"#A",
                                                 u"#3|Smooth|0|1|-|Smoothing",
                                                 u"<[0]>|1|0|0|0|1|0|0|0||||",
                                                 u"#A",
                                                 u"#4|Real|0|2|-|Plain real",
                                                 u"#5|RealRange|0|2|-|Range",
                                                 u"<[0]>|1|0|0|0|0|0|0|1||||",
                                                 u"#A",
                                                 u"#6|RealBand|0|2|-|Dead band",
                                                 u"<[0]>|1|0|0|0|0|0.5|0|0||||",
                                                 u"#A",
                                                 u"#7|RealSmooth|0|2|-|Smoothing",
                                                 u"<[0]>|1|0|0|0|1|0|0|0||||",
                                                 u"#A",
                                                 u"#8|Flag|0|0|-|Boolean",
                                                 u"#9|Label|0|3|-|Text",
                                                 u"#10|Counter|0|1|-|Retentive",
                                                 u"<[0]>|1|1|0|0|0|0|0|0||||",
                                                 u"#A",
                                                 u"#11|Ptr|0|3|-|Pointer",
                                                 u"#12|Arr|3|1|-|Retentive array",
                                                 u"<[0]>|1|1|0|0|0|0|0|0||||",
                                                 u"#A",
                                                 u"#13|Note|0|3|-|Retentive text",
                                                 u"<[0]>|1|1|0|0|0|0|0|0||||",
                                                 u"#A",
                                                 u"#14|Level|0|2|-|Retentive real",
                                                 u"<[0]>|1|1|0|0|0|0|0|0||||",
                                                 u"#A"});
        opened = DBOpen();
    }
    // The options belong to the application object and outlive the sample, so a cap or write rule
    // set by one test would otherwise carry over into the next.
    ~TagWriteSample() { options() = CStartupOptions{}; }

    static CStartupOptions& options() { return GetVoxtaneApp().m_startupOptions; }
    static CTagValue* cell(std::u16string_view name, int element = 0) {
        return ReferenceSample::cell(name, element);
    }
    static std::u16string text(std::u16string_view name, int element = 0) {
        // The limit of 1099 leaves room for the terminator in the zeroed buffer.
        char16_t value[1100] = {};
        cell(name, element)->ToText(value, 1099);
        return value;
    }
    // A parsed reference that lives as long as the sample.
    const CVar* ref(const char16_t* text) {
        // A deque keeps its elements in place as it grows at the end, so pointers handed out
        // earlier stay valid; a vector could move them.
        kept_.push_back(ReferenceSample::var(text));
        return &kept_.back();
    }

    TagDatabaseFixture fixture;
    int opened = 0;

private:
    // Tags I1..I26, then UserName, GroupName, GroupLoLevel, GroupHiLevel (27..30) and
    // GroupCNFLoLevel (31).
    void write_internal_tags() {
        std::u16string text = u"Internal tags\r\n";
        const char16_t* users[] = {u"UserName", u"GroupName", u"GroupLoLevel", u"GroupHiLevel",
                                   u"GroupCNFLoLevel"};
        // Line i describes tag i + 1: i = 25 gives I26, the last ordinary tag, and i = 26 gives
        // UserName, tag 27.
        for (int i = 0; i < 31; ++i) {
            const std::u16string number = i == 0 ? u"0" : u"#" + to_u16(std::to_string(i));
            const std::u16string name =
                i < 26 ? u"I" + to_u16(std::to_string(i + 1)) : std::u16string(users[i - 26]);
            // UserName and GroupName are texts, the three level tags integers, so a written 7
            // reads back as 7 from either kind.
            text += number + u"|" + name + (i == 26 || i == 27 ? u"|0|3|-|User" : u"|0|1|-|Tag") +
                    u"\r\n";
        }
        write_text_file(fixture.product.bin() / "tagi.bin", text);
    }
    std::deque<CVar> kept_;
};

} // namespace test_support

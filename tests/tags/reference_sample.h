// A small application for the tests of tag references, reads and screens: an integer
// array Tank of five elements, an index tag, scalars of each type, a pointer text tag,
// a class tag M1 of class Motor and the dotted names A.B (class tag) and A.B.C.
//
//   ReferenceSample sample;
//   sample.cell(u"Level")->set_real_value(2.5);
#pragma once

#include "tests/support/runtime_helpers.h"

#include "tests/tags/tag_database_fixture.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/tag_base.h"
#include "tags/vox_database.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace test_support {

class ReferenceSample {
public:
    ReferenceSample() {
        fixture.write_database_file(
            "class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed", u"Running|x|0|Running"});
        fixture.write_database_file(
            "tagl.txt", {u"Application tags", u"0|Tank|5|1|-|Tank levels", u"#1|Idx|0|1|-|Index",
                         u"#2|Level|0|2|-|Level", u"#3|Label|0|3|-|Text", u"#4|M1|0|4|Motor|Motor",
                         u"#5|Flag|0|0|-|Boolean", u"#6|Ptr|0|3|-|Pointer",
                         u"#7|A.B|0|4|Motor|Dotted", u"#8|A.B.C|0|1|-|Dotted scalar"});
        opened = DBOpen();
    }

    static int tag(std::u16string_view name) { return TagDatabaseFixture::tag(name); }
    static TAGBASE* header(std::u16string_view name) {
        return TagDatabaseFixture::database()->Header(tag(name));
    }
    // The single cell of a scalar, or element `element` of an array.
    static CTagValue* cell(std::u16string_view name, int element = 0) {
        return header(name)->Element(element);
    }
    static CVar var(const char16_t* text, const char16_t* screen = nullptr) {
        CVar reference{};
        DBGetVarExt(&reference, text, screen);
        return reference;
    }
    // A parsed reference that lives as long as the sample.
    const CVar* ref(const char16_t* text) {
        kept_.push_back(var(text));
        return &kept_.back();
    }
    static std::u16string name_of(const CVar& reference) {
        char16_t text[1100] = {};
        DBGetVarName(&reference, text, 1100);
        return text;
    }

    TagDatabaseFixture fixture;
    int opened = 0;

private:
    std::deque<CVar> kept_;
};

} // namespace test_support

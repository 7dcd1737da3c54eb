// The product folder of the tag database tests: the runtime started on it, tag lists and
// class lists written into its program and database folders, and a capture of the
// message boxes that a failing open shows.
//
//   TagDatabaseFixture fixture;
//   fixture.write_database_file("tagl.txt", {u"Header", u"0|Tank1|0|2|-|Level"});
//   ASSERT_EQ(DBOpen(), 1);
#pragma once

#include "exports/db.h"
#include "platform/message_box.h"
#include "tags/tags_runtime.h"

#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TagDatabaseFixture {
public:
    TagDatabaseFixture() : runtime_(std::make_unique<QuietRuntime>(product)) {
        previous_boxes_ = platform::set_message_box_sink(
            [this](std::u16string_view, std::u16string_view text, unsigned) {
                messages.emplace_back(text);
                return platform::message_box_ok;
            });
        write_program_file("tagi.bin", {u"Internal tags", u"0|_Clock|0|1|-|Seconds"});
    }
    ~TagDatabaseFixture() {
        DBClose(0);
        platform::set_message_box_sink(previous_boxes_);
        runtime_.reset();
    }

    static std::u16string lines(std::initializer_list<std::u16string_view> texts) {
        return crlf_lines(texts);
    }
    void write_program_file(const char* name, std::initializer_list<std::u16string_view> texts,
                            TextEncoding encoding = TextEncoding::utf16_with_mark) const {
        write_text_file(product.bin() / name, lines(texts), encoding);
    }
    void write_database_file(const char* name, std::u16string_view text,
                             TextEncoding encoding = TextEncoding::utf16_with_mark) const {
        write_text_file(product.application_subfolder("database") / name, text, encoding);
    }
    void write_database_file(const char* name, std::initializer_list<std::u16string_view> texts,
                             TextEncoding encoding = TextEncoding::utf16_with_mark) const {
        write_database_file(name, lines(texts), encoding);
    }

    // The database of the runtime (null while closed).
    static CVoxDatabase* database() { return TagsRuntime().m_database.get(); }
    static int tag(std::u16string_view name) {
        const std::u16string text(name);
        int number = 0;
        DBAddressTag(text.c_str(), &number);
        return number;
    }
    static std::u16string description(int tag) {
        char16_t text[4096] = {};
        DBGetTagDesc(tag, text);
        return text;
    }

    ProductFolder product;
    std::vector<std::u16string> messages;

private:
    std::unique_ptr<QuietRuntime> runtime_;
    platform::MessageBoxSink previous_boxes_;
};

} // namespace test_support

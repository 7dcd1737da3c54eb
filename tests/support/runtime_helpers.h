// Small helpers of the tests that run the runtime on a product folder.
//
//   EXPECT_EQ(test_support::read_profile_fresh(app_file, u"Options", u"LocalLog"), u"TRUE");
//   product.write_application_file(test_support::crlf_lines({u"[Info]", u"ProductID=1"}));
#pragma once

#include "foundation/trace.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Collects the trace lines for the life of the object.
class TraceCapture {
public:
    TraceCapture() {
        previous_ = SetTraceSink([this](std::u16string_view line) { lines.emplace_back(line); });
    }
    ~TraceCapture() { SetTraceSink(previous_); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    // Whether a line holds the text.
    bool holds(std::u16string_view text) const {
        for (const std::u16string& line : lines) {
            if (line.find(text) != std::u16string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::u16string> lines;

private:
    TraceSink previous_;
};

class ProductFolder;

// The runtime started as the host program of a product folder, with traces and
// message boxes kept quiet, for the life of the object; shut down at its end.
//
//   test_support::QuietRuntime runtime(product);
class QuietRuntime {
public:
    explicit QuietRuntime(const ProductFolder& product);
    ~QuietRuntime();
    QuietRuntime(const QuietRuntime&) = delete;
    QuietRuntime& operator=(const QuietRuntime&) = delete;
    // What VXInitialize returned.
    int started() const { return started_; }

private:
    int started_ = 0;
    std::function<void(std::u16string_view)> previous_trace_;
    std::function<int(std::u16string_view, std::u16string_view, unsigned)> previous_boxes_;
};

// A value of an INI file as a fresh process would read it: the runtime's INI cache is
// dropped first, so the file is parsed from the disk. "<missing>" when it has none.
std::u16string read_profile_fresh(const std::filesystem::path& file, const char16_t* section,
                                  const char16_t* key);

// The "key=value" entries of a section of an INI file in the file's order, read as a
// fresh process would (the cache dropped first); empty when file or section is missing.
std::vector<std::u16string> read_section_fresh(const std::filesystem::path& file,
                                               const char16_t* section);

// The texts, each followed by CR LF.
std::u16string crlf_lines(std::initializer_list<std::u16string_view> texts);

} // namespace test_support

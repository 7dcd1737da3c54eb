// Helpers of the tests that run the runtime on a product folder.
#include "tests/support/runtime_helpers.h"

#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"

namespace test_support {

// The host path and both sinks are set before VXInitialize, so start-up already runs as the
// product's host and its traces and boxes are swallowed. The sinks that were in place are kept for
// the destructor.
QuietRuntime::QuietRuntime(const ProductFolder& product) {
    platform::set_host_executable_path(path_text(product.host_path()));
    previous_trace_ = SetTraceSink([](std::u16string_view) {});
    previous_boxes_ =
        platform::set_message_box_sink([](std::u16string_view, std::u16string_view, unsigned) {
            // Every box is answered with OK at once, so no test waits for somebody to press a
            // button.
            return platform::message_box_ok;
        });
    started_ = VXInitialize();
}

QuietRuntime::~QuietRuntime() {
    // The shutdown comes first, while the quiet sinks and the host path still stand; what it
    // traces or asks would otherwise reach the restored sinks.
    ShutdownRuntime(GetVoxtaneApp());
    SetTraceSink(previous_trace_);
    platform::set_message_box_sink(previous_boxes_);
    platform::set_host_executable_path(u"");
}

std::u16string read_profile_fresh(const std::filesystem::path& file, const char16_t* section,
                                  const char16_t* key) {
    GetVoxtaneApp().m_profileCache.DropAll();
    char16_t buffer[512] = {};
    const std::u16string path = path_text(file);
    VXGetPrivateProfileString(section, key, u"<missing>", buffer, 512, path.c_str());
    return buffer;
}

std::vector<std::u16string> read_section_fresh(const std::filesystem::path& file,
                                               const char16_t* section) {
    GetVoxtaneApp().m_profileCache.DropAll();
    // The buffer starts as zeros, so the loop below finds no entry when nothing is written into
    // it.
    std::vector<char16_t> buffer(16384);
    const std::u16string path = path_text(file);
    VXGetPrivateProfileSection(section, buffer.data(), static_cast<int>(buffer.size()),
                               path.c_str());
    std::vector<std::u16string> entries;
    // Entries lie end to end, each closed by a zero, and an empty one ends the list. For "A=1" the
    // step is 3 + 1 characters; back() is the entry just added.
    for (const char16_t* entry = buffer.data(); *entry != 0; entry += entries.back().size() + 1)
        entries.emplace_back(entry);
    return entries;
}

std::u16string crlf_lines(std::initializer_list<std::u16string_view> texts) {
    std::u16string text;
    for (std::u16string_view line : texts) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

} // namespace test_support

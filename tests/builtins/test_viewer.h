// A screen viewer for the tests: a window of the platform window table, owned by the
// test's thread (a request sent from that thread runs its procedure at once), that records
// every request it gets and answers a chosen reply.
//
//   CTestViewer viewer;
//   viewer.reply = 7;
//   evaluate(u"ISSCREENOPEN(\"Main\")");   // 7; viewer.requests[0].text is "Main\t0"
#pragma once

#include "builtins/viewer_request.h"
#include "exports/vx.h"
#include "platform/named_memory.h"
#include "platform/window_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// One copy-data request as the viewer saw it.
struct CViewerRequestSeen {
    int kind = 0;
    uint32_t size = 0;
    // The request text without its terminator (kinds other than the object access).
    std::u16string text;
    // The object access: the block's fields and the text its named memory held.
    uint32_t operation = 0;
    uint32_t memory_size = 0;
    std::u16string memory_name;
    std::u16string memory_text;
};

class CTestViewer {
public:
    explicit CTestViewer(std::u16string_view class_name = u"_Viewer_OCX_Class_") {
        window = platform::create_window(class_name, u"",
                                         [this](uint32_t message, uintptr_t, intptr_t lparam) {
                                             return handle(message, lparam);
                                         });
    }
    ~CTestViewer() { platform::destroy_window(window); }
    CTestViewer(const CTestViewer&) = delete;
    CTestViewer& operator=(const CTestViewer&) = delete;

    // The texts posted to this window as the registered viewer program (message 1344),
    // once the test has pumped its messages; the viewer releases each as a receiver does.
    std::vector<std::u16string> take_posted_texts() {
        platform::pump_window_messages(window);
        return std::exchange(posted_texts, {});
    }

    platform::WindowHandle window = 0;
    int32_t reply = 0;
    // When set, answers in place of `reply`.
    std::function<int32_t(const CViewerRequestSeen&)> answer;
    // What the viewer writes into the named memory of an object access before it answers,
    // with a terminator unless `terminate_memory_reply` is false.
    std::u16string memory_reply;
    bool terminate_memory_reply = true;
    std::vector<CViewerRequestSeen> requests;
    std::vector<std::u16string> posted_texts;

private:
    intptr_t handle(uint32_t message, intptr_t lparam) {
        if (message == 1344) {
            auto* text = reinterpret_cast<char16_t*>(lparam);
            posted_texts.emplace_back(text);
            VXFree(text);
            return 0;
        }
        if (message != platform::WM_COPYDATA)
            return 0;
        const auto& record = *reinterpret_cast<const platform::COPYDATASTRUCT*>(lparam);
        CViewerRequestSeen seen;
        seen.kind = static_cast<int>(record.dwData);
        seen.size = record.cbData;
        if (seen.kind == static_cast<int>(ViewerRequestKind::object_access))
            read_object_access(record, seen);
        else if (record.cbData >= 2)
            seen.text.assign(static_cast<const char16_t*>(record.lpData), record.cbData / 2 - 1);
        requests.push_back(seen);
        return answer ? answer(seen) : reply;
    }

    void read_object_access(const platform::COPYDATASTRUCT& record, CViewerRequestSeen& seen) {
        if (record.cbData != sizeof(ViewerDataBlock))
            return;
        ViewerDataBlock block;
        std::memcpy(&block, record.lpData, sizeof block);
        seen.operation = block.operation;
        seen.memory_size = block.memory_size;
        seen.memory_name = block.memory_name;
        platform::CNamedMemory memory = platform::open_named_memory(seen.memory_name);
        if (!memory)
            return;
        auto* characters = reinterpret_cast<char16_t*>(memory.data());
        const size_t capacity = memory.size() / sizeof(char16_t);
        seen.memory_text.assign(characters, std::find(characters, characters + capacity, u'\0'));
        const size_t length = std::min(memory_reply.size(), capacity);
        std::copy_n(memory_reply.data(), length, characters);
        if (terminate_memory_reply && length < capacity)
            characters[length] = u'\0';
        else
            std::fill(characters + length, characters + capacity, u'x');
    }
};

} // namespace test_support

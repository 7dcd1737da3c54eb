// Fuzz target: any bytes as a day file of the alarm folder, read by the chunk reader
// (the first input byte picks plain or scrambled, the second the chunk size) and then
// given to the alarm and event deletes. Nothing may fault; the reader must consume the
// file (a chunk too small for its next line is followed by a larger one) and a delete
// must never change the file's length.
#include "alarms/alarms_runtime.h"
#include "alarms/history_file.h"
#include "exports/ap.h"
#include "foundation/trace.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include "tests/support/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::u16string input_folder() {
    const std::u16string path = test_support::fuzz_input_path();
    return path.substr(0, path.rfind(u'/') + 1);
}

std::u16string input_name() {
    const std::u16string path = test_support::fuzz_input_path();
    return path.substr(path.rfind(u'/') + 1);
}

void read_to_end(bool scrambled, int first_size) {
    CPELBinaryFile file(scrambled);
    if (!file.Open(test_support::fuzz_input_path(), CFile::modeRead | CFile::shareDenyNone))
        return;
    const uint64_t length = file.GetLength();
    std::u16string buffer;
    int size = first_size;
    for (int calls = 0; calls < 100000; ++calls) {
        buffer.assign(static_cast<size_t>(size) + 1, u'\0');
        int delivered = size;
        const uint64_t before = file.GetPosition();
        const int result = ReadHistoryChunk(&file, buffer.data(), &delivered);
        if (result == 1 && (delivered < 1 || delivered > size))
            std::abort();
        if (result == 0) {
            if (file.GetPosition() != before)
                std::abort();
            if (file.is_scrambled() || before >= length || size >= (1 << 20))
                return;
            size *= 2;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetTraceSink([](std::u16string_view) {});
        APSetAppAlarmPath(input_folder().c_str());
        return true;
    }();
    if (!ready || size < 2)
        return 0;
    const bool scrambled = (data[0] & 1) != 0;
    const int chunk = 1 + data[1];
    if (!test_support::write_fuzz_input(data + 2, size - 2))
        return 0;
    AlarmsRuntime().m_alarmFormat = scrambled ? 3 : 0;
    read_to_end(scrambled, chunk);
    const int64_t length = platform::file_size(test_support::fuzz_input_path());
    const FILETIME zero = {0, 0};
    DeleteAlarmHistoryRecord(input_name().c_str(), &zero, &zero, &zero, 0, u"");
    DeleteEventHistoryRecord(input_name().c_str(), &zero, 0, u"");
    if (platform::file_size(test_support::fuzz_input_path()) != length)
        std::abort();
    return 0;
}

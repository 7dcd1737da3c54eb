// Fuzz target: any bytes as "event.evt", read over a small tag database. The read must
// not fault; the settings saved and read again must keep their switches and their
// number of watches.
#include "alarms/alarms_runtime.h"
#include "alarms/event_settings.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"

#include "tests/script/fuzz_sample_database.h"
#include "tests/support/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = open_fuzz_sample_database();
    if (!ready || !test_support::write_fuzz_input(data, size))
        return 0;
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
    if (settings.LoadFile(test_support::fuzz_input_path()) != 1)
        return 0;
    const int enabled = settings.Enabled;
    const size_t watches = settings.Records.size();
    const std::u16string saved = test_support::fuzz_input_path() + u".saved";
    if (settings.SaveFile(saved) != 1)
        return 0;
    if (settings.LoadFile(saved) != 1 || settings.Enabled != enabled ||
        settings.Records.size() != watches)
        std::abort();
    settings.Reset();
    return 0;
}

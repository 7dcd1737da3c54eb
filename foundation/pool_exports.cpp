// The pooled-memory exports of exports/vx.h: blocks of the application object's
// allocator and records of its pools. Nothing is thrown across an export; an allocation
// that fails returns null.
#include "exports/vx.h"

#include "foundation/trace.h"
#include "foundation/record_pools.h"
#include "foundation/voxtane_app.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Bytes of one alarm-type record.
constexpr std::int64_t alarm_type_size = 168;

// Traces that an allocation export failed; never throws, even when memory is short.
void trace_allocation_failure(const char16_t* export_name) noexcept {
    try {
        RuntimeTrace(std::u16string(export_name) + u": out of memory");
    } catch (...) {
    }
}

// Runs `allocate`, turning any exception into a trace line naming the export and null.
template <class Allocate> auto allocate_or_null(const char16_t* export_name, Allocate allocate) {
    try {
        return allocate();
    } catch (...) {
        trace_allocation_failure(export_name);
        return decltype(allocate())(nullptr);
    }
}

// Runs `release`; a release has no failure to report, so anything thrown is dropped.
template <class Release> void release_quietly(Release release) {
    try {
        release();
    } catch (...) {
    }
}

} // namespace

extern "C" {

void* VXMallocExp(int size) {
    if (size <= 0)
        return nullptr;
    return allocate_or_null(u"VXMallocExp",
                            [size] { return GetVoxtaneApp().halvet_alloc.Alloc(size); });
}

void VXFreeExp(void* block) {
    if (block == nullptr)
        return;
    release_quietly([block] { GetVoxtaneApp().halvet_alloc.Free(block); });
}

void* VXMallocAlrType(int count) {
    const std::int64_t bytes = std::int64_t{count} * alarm_type_size;
    if (bytes <= 0 || bytes > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    return allocate_or_null(u"VXMallocAlrType", [bytes] {
        return GetVoxtaneApp().halvet_alloc.Alloc(static_cast<int>(bytes));
    });
}

void VXFreeAlrType(void* block) {
    VXFreeExp(block);
}

CVoxMessage* VXMallocMessage(void) {
    return allocate_or_null(u"VXMallocMessage",
                            [] { return RecordPools().message_pool.Alloc(); });
}

void VXFreeMessage(CVoxMessage* message) {
    if (message == nullptr)
        return;
    release_quietly([message] { RecordPools().message_pool.Free(message); });
}

CMathValue* VXMallocMathValue(void) {
    return allocate_or_null(u"VXMallocMathValue",
                            [] { return RecordPools().math_value_pool.Alloc(); });
}

void VXFreeMathValue(CMathValue* value) {
    if (value == nullptr)
        return;
    release_quietly([value] { RecordPools().math_value_pool.Free(value); });
}

CAlrInfo* VXMallocAlrInfo(void) {
    return allocate_or_null(u"VXMallocAlrInfo",
                            [] { return RecordPools().alr_info_pool.Alloc(); });
}

void VXFreeAlrInfo(CAlrInfo* info) {
    if (info == nullptr)
        return;
    release_quietly([info] { RecordPools().alr_info_pool.Free(info); });
}

// Releases a block of the C heap that the runtime handed to a caller.
void VXFree(void* block) {
    if (block == nullptr)
        return;
    release_quietly([block] {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        std::free(block);
    });
}

} // extern "C"

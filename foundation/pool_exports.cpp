// The pooled-memory exports of exports/vx.h: blocks of the application object's
// allocator and records of its pools. Nothing is thrown across an export; an allocation
// that fails is traced and returns null. Only VXFree takes RuntimeLock; the allocator
// and the pools have locks of their own.
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "foundation/record_pools.h"
#include "foundation/voxtane_app.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Bytes of one alarm-type record.
constexpr std::int64_t alarm_type_size = 168;

} // namespace

extern "C" {

void* VXMallocExp(int size) {
    return run_guarded<void*>(u"VXMallocExp", nullptr, [size]() -> void* {
        if (size <= 0)
            return nullptr;
        return GetVoxtaneApp().m_halvetAlloc.Alloc(size);
    });
}

void VXFreeExp(void* block) {
    run_guarded_void(u"VXFreeExp", [block] {
        if (block != nullptr)
            GetVoxtaneApp().m_halvetAlloc.Free(block);
    });
}

void* VXMallocAlrType(int count) {
    return run_guarded<void*>(u"VXMallocAlrType", nullptr, [count]() -> void* {
        const std::int64_t bytes = std::int64_t{count} * alarm_type_size;
        if (bytes <= 0 || bytes > std::numeric_limits<std::int32_t>::max())
            return nullptr;
        return GetVoxtaneApp().m_halvetAlloc.Alloc(static_cast<int>(bytes));
    });
}

void VXFreeAlrType(void* block) {
    run_guarded_void(u"VXFreeAlrType", [block] { VXFreeExp(block); });
}

CVoxMessage* VXMallocMessage(void) {
    return run_guarded<CVoxMessage*>(u"VXMallocMessage", nullptr,
                                     [] { return RecordPools().message_pool.Alloc(); });
}

void VXFreeMessage(CVoxMessage* message) {
    run_guarded_void(u"VXFreeMessage", [message] {
        if (message != nullptr)
            RecordPools().message_pool.Free(message);
    });
}

CMathValue* VXMallocMathValue(void) {
    return run_guarded<CMathValue*>(u"VXMallocMathValue", nullptr,
                                    [] { return RecordPools().math_value_pool.Alloc(); });
}

void VXFreeMathValue(CMathValue* value) {
    run_guarded_void(u"VXFreeMathValue", [value] {
        if (value != nullptr)
            RecordPools().math_value_pool.Free(value);
    });
}

CAlrInfo* VXMallocAlrInfo(void) {
    return run_guarded<CAlrInfo*>(u"VXMallocAlrInfo", nullptr,
                                  [] { return RecordPools().alr_info_pool.Alloc(); });
}

void VXFreeAlrInfo(CAlrInfo* info) {
    run_guarded_void(u"VXFreeAlrInfo", [info] {
        if (info != nullptr)
            RecordPools().alr_info_pool.Free(info);
    });
}

// Releases a block of the C heap that the runtime handed to a caller.
void VXFree(void* block) {
    // Null takes no lock.
    if (block == nullptr)
        return;
    run_locked_void(u"VXFree", [block] { std::free(block); });
}

} // extern "C"

// CRecordPools: the pools of the records that subsystems hand to each other (messages,
// expression values, alarm information). They live as long as the application object
// and give nothing back to the heap before it goes.
//
//   CVoxMessage* message = RecordPools().message_pool.Alloc();
#pragma once

#include "alarms/alr_info.h"
#include "foundation/shared_objects.h"
#include "script/math_value.h"
#include "tags/vox_message.h"

struct CRecordPools {
    CMyBaseSharedObjects<CVoxMessage> message_pool;
    CMyBaseSharedObjects<CMathValue> math_value_pool;
    CMyBaseSharedObjects<CAlrInfo> alr_info_pool;
};

// Messages and values are raw memory; alarm information is constructed with its chunk.
static_assert(!CMyBaseSharedObjects<CVoxMessage>::constructs_elements);
static_assert(!CMyBaseSharedObjects<CMathValue>::constructs_elements);
static_assert(CMyBaseSharedObjects<CAlrInfo>::constructs_elements);

// The application object's pools.
CRecordPools& RecordPools();

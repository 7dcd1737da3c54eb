// CHistoryRuntime: the history subsystem's part of the runtime state: the trend groups
// and the binding of the product's database library. The application object owns one
// (CRoomOwner); code of history/ reaches it through HistoryRuntime().
//
//   CDatabaseLibraryBinding& ado = HistoryRuntime().m_databaseLibrary;
#pragma once

#include "history/history_seams.h"

#include <mutex>

// The trend groups; they join with the trend history.
class CTrendGroups {};

// The entry points of "HalvetADO.dll", looked up on first use.
class CDatabaseLibraryBinding {
public:
    using CloseEntry = void(void* handle);
    // The close entry point, or null when the library or the entry point is missing.
    CloseEntry* Close();

private:
    std::once_flag bound_;
    CloseEntry* close_ = nullptr;
};

class CHistoryRuntime {
public:
    CTrendGroups m_trendGroups;
    CDatabaseLibraryBinding m_databaseLibrary;
};

// The history subsystem's object of the application object.
CHistoryRuntime& HistoryRuntime();

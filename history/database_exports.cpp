// The export that checks a history database configuration through the database library.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "history/database_library.h"

#include <string>

VX_EXPORT int VXCountDatabaseTableRows(const char16_t* file) {
    return run_guarded(u"VXCountDatabaseTableRows", -1, [&] {
        if (file == nullptr || *file == 0)
            return -1;
        const std::u16string folder = APGetAppConfigPath();
        const bool ends_in_separator =
            !folder.empty() && (folder.back() == u'/' || folder.back() == u'\\');
        const std::u16string path = folder + (ends_in_separator ? u"" : u"/") + file;
        // No columns: the library opens the table as it is and makes none.
        void* table = HvADOOpenFromConfig(path.c_str(), folder.c_str(), 0, nullptr, nullptr, 0,
                                          nullptr, 0, nullptr, 2);
        if (table == nullptr)
            return -1;
        const int rows = HvADOQuery(table, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        HvADOEndQuery(table);
        HvADOClose(table);
        return rows;
    });
}

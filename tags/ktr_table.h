// The KTR item tables, built by DBOpen when [KTRDatabase] Enabled is set.
#pragma once

struct CKTRTable {};
struct CKTRSideTable {};

// Free the entries of a table (the table object itself is deleted by its owner).
inline void DestroyKTRTable(CKTRTable* /*table*/) {}
inline void DestroyKTRSideTable(CKTRSideTable* /*table*/) {}

// The translation options and the legacy translation reader that ReadStartupOptions
// hands the [Options] settings to are exports of the VX family; this header brings
// them to the start-up code.
//
//   VXSetIgnoreSpaceTranslate(1);
//   VXReadLegacyTranslationFile(u"texts.csv", u"EN", 1, 0);
#pragma once

#include "exports/vx.h"

// Placeholders of the translation options and of the legacy translation reader: each
// accepts its arguments and does nothing until the translation interface is built.
#include "foundation/translation_seams.h"

void VXSetStartupColumnTranslate(const char16_t* /*column*/) {}

void VXSetIgnoreSpaceTranslate(int /*flag*/) {}

void VXSetKeepOriginalTranslate(int /*flag*/) {}

void VXSetResolveOrderTranslate(int /*flag*/) {}

int VXReadLegacyTranslationFile(const char16_t* /*path*/, const char16_t* /*column*/,
                                int /*trim_spaces*/, int /*keep_original*/) {
    return 0;
}

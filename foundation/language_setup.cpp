// Culture selection; a no-op until the culture table is in place.
#include "foundation/language_setup.h"

void SetUpLanguage(void* /*module*/) {}

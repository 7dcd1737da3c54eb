// Registration of the built-in functions; none is registered yet.
#include "script/script_runtime.h"

void BuildFunctionCatalogue() {}

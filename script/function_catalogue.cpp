// Registration of the built-in functions; none is registered yet.
#include "script/function_catalogue.h"

void BuildFunctionCatalogue() {}

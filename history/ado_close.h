// HvADOClose: closes a table or connection handle of the product's database library
// ("HalvetADO.dll"). The library is looked up once per process; when it or the entry
// point is missing, the call does nothing.
#pragma once

void HvADOClose(void* handle);

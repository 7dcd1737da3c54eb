// Our own IP helper library, registered in the module table as "IPHLPAPI.DLL" with
// GetAdaptersInfo (platform/adapter_info_forms.h): the system's network interfaces with a
// hardware address (getifaddrs), in the order the system lists them; an Ethernet
// interface has the type 6, the loopback one 24.
//
//   RegisterIpHelperLibrary();
#pragma once

void RegisterIpHelperLibrary();

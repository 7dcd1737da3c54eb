// The network functions: GETCOMPUTERIP and GETIPALL read the IPv4 addresses of the local
// host name; GETNETMACID the adapters of the IP helper library "IPHLPAPI.DLL", with the
// descriptions that the registry store's network adapter class key gives them.
//
//   GETIPALL("Addresses")     the count; the addresses into elements 1 to n
//   GETNETMACID("Macs", "Names")
#pragma once

struct CMathValue;

void BuiltinGetComputerIP(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetIPAll(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetNetMacId(CMathValue* result, int argument_count, CMathValue** arguments);

// The registry key (under the local machine) whose four-digit sub-keys describe the
// network adapters with the values "NetCfgInstanceId" and "DriverDesc".
inline constexpr char16_t network_adapter_class_key[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

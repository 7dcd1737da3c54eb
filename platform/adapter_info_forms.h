// The entry-point form of the IP helper library "IPHLPAPI.DLL" that GETNETMACID loads by
// name: GetAdaptersInfo fills a buffer with a linked list of adapter records. Our own
// library (siblings/network/) reads the system's interface list; a test registers its
// own adapters.
//
//   uint32_t size = sizeof buffer;
//   if (get_adapters(reinterpret_cast<CAdapterInfo*>(buffer), &size) == 0) { ... }
#pragma once

#include <cstdint>

inline constexpr uint32_t adapter_type_ethernet = 6;
inline constexpr uint32_t adapter_type_loopback = 24;
inline constexpr uint32_t adapter_error_buffer_overflow = 111;
inline constexpr uint32_t adapter_error_no_data = 232;

struct CAdapterInfo {
    CAdapterInfo* next;       // the next record in the same buffer, null for the last
    char adapter_name[260];   // the adapter's identifier text
    char description[132];    // what the system calls it
    uint32_t address_length;  // bytes of the hardware address
    unsigned char address[8]; // the hardware address
    uint32_t type;            // 6 Ethernet, 24 loopback, ...
};

// 0 filled; adapter_error_buffer_overflow when `size` bytes cannot hold the list (size
// then says how many can); adapter_error_no_data when there is no adapter.
using GetAdaptersInfoEntry = uint32_t(CAdapterInfo* buffer, uint32_t* size);

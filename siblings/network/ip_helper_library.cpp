// "IPHLPAPI.DLL": the interface list of getifaddrs as adapter records.
#include "siblings/network/ip_helper_library.h"

#include "platform/adapter_info_forms.h"
#include "platform/module_table.h"

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Answers a caller's question for the machine's network adapters by turning the entries of
// getifaddrs into fixed-size records. GetAdaptersInfo has system_adapters collect them anew on
// each call, then either reports the bytes needed or copies the records into the caller's buffer
// and links them there. No state is kept between calls.
uint32_t adapter_type(unsigned short hardware_type) {
    switch (hardware_type) {
    case ARPHRD_ETHER:
        return adapter_type_ethernet;
    case ARPHRD_LOOPBACK:
        return adapter_type_loopback;
    default:
        return 1; // another kind
    }
}

std::vector<CAdapterInfo> system_adapters() {
    std::vector<CAdapterInfo> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs lists an interface once per address; the AF_PACKET entry is the one with its
        // hardware address, so taking just that also avoids duplicates.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        CAdapterInfo adapter{};
        // The record is zeroed and one byte is left out, so a name that is cut stays terminated.
        std::strncpy(adapter.adapter_name, entry->ifa_name, sizeof adapter.adapter_name - 1);
        std::strncpy(adapter.description, entry->ifa_name, sizeof adapter.description - 1);
        adapter.address_length = std::min<uint32_t>(link->sll_halen, sizeof adapter.address);
        std::memcpy(adapter.address, link->sll_addr, adapter.address_length);
        adapter.type = adapter_type(link->sll_hatype);
        adapters.push_back(adapter);
    }
    freeifaddrs(list);
    return adapters;
}

// Meant to be called twice: with a null buffer it sets `size` to the bytes needed, then it fills a
// buffer of that size. If an interface appears in between, the second call reports the larger size
// instead of writing past the end.
uint32_t GetAdaptersInfo(CAdapterInfo* buffer, uint32_t* size) {
    if (size == nullptr)
        return adapter_error_buffer_overflow;
    const std::vector<CAdapterInfo> adapters = system_adapters();
    if (adapters.empty())
        return adapter_error_no_data;
    const auto needed = static_cast<uint32_t>(adapters.size() * sizeof(CAdapterInfo));
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return adapter_error_buffer_overflow;
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        buffer[i] = adapters[i];
        // The links point into the caller's buffer, not into the local vector, which is gone after
        // the return; the last one is null.
        buffer[i].next = i + 1 < adapters.size() ? &buffer[i + 1] : nullptr;
    }
    return 0;
}

} // namespace

void RegisterIpHelperLibrary() {
    platform::register_module(
        u"IPHLPAPI.DLL",
        {{"GetAdaptersInfo", 0, platform::to_entry_point<GetAdaptersInfoEntry>(&GetAdaptersInfo)}});
}

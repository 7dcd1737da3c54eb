// The network functions.
#include "builtins/network_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/registry_store.h"
#include "exports/vx.h"
#include "platform/adapter_info_forms.h"
#include "platform/format.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "script/math_value.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Reports the machine's IPv4 addresses and network adapters, as a result value or written into
// script arrays. The address functions resolve the local host name and format the socket addresses
// found. The adapter function loads a helper library for the call, walks the linked list it fills
// in, and matches each Ethernet adapter with a registry sub-key to find its description. Results
// are counts of what was found, not of what was written, and negative values report bad arguments.
constexpr int registry_local_machine = 0;
constexpr size_t adapter_buffer_bytes = 163840;
// A registry value is read into 256 bytes: 127 characters and the terminator.
constexpr size_t registry_value_characters = 127;

// The IPv4 addresses of the local host name (at most `name_limit` bytes of it), in the
// order the look-up gives them; empty when the name or the look-up fails.
std::vector<in_addr> local_addresses(size_t name_limit) {
    // One byte more than gethostname may fill, already zero, so the name is terminated even when
    // it takes up the whole limit.
    std::vector<char> name(name_limit + 1, '\0');
    if (gethostname(name.data(), name_limit) != 0)
        return {};
    addrinfo hints{};
    // Restricting the family to AF_INET is what makes the cast to sockaddr_in below valid. Fixing
    // the socket type keeps an address from being listed once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &found) != 0)
        return {};
    std::vector<in_addr> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    // The addresses were copied out by value, so the list can be released before returning.
    freeaddrinfo(found);
    return addresses;
}

std::u16string dotted(const in_addr& address) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    return platform::Format(u"%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::u16string mac_text(const CAdapterInfo& adapter) {
    const unsigned char* a = adapter.address;
    return platform::Format(u"%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

// The description the registry store gives the adapter; false when no sub-key of the
// class key names it.
bool registry_description(const CRegistryStore& store, const std::u16string& adapter_name,
                          std::u16string& description) {
    std::vector<int> numbers;
    for (const std::u16string& sub_key :
         store.sub_keys(registry_local_machine, network_adapter_class_key)) {
        const bool four_digits =
            sub_key.size() == 4 && std::all_of(sub_key.begin(), sub_key.end(),
                                               [](char16_t c) { return c >= u'0' && c <= u'9'; });
        // Other names are passed over, as is "9999". "0007" is kept as 7 and turned back into four
        // digits when the key is built.
        if (four_digits && platform::text_to_int(sub_key) <= 9998)
            numbers.push_back(platform::text_to_int(sub_key));
    }
    // Makes the lowest-numbered match win, whatever order the store lists the sub-keys in.
    std::sort(numbers.begin(), numbers.end());
    for (const int number : numbers) {
        const std::u16string key =
            std::u16string(network_adapter_class_key) + platform::Format(u"\\%04d", number);
        const auto identifier = store.read_value(registry_local_machine, key, u"NetCfgInstanceId");
        // The stored identifier is cut to 127 characters before the comparison, which ignores
        // case.
        if (!identifier || identifier->type != CRegistryValueType::text ||
            !platform::equal_ignoring_case(identifier->text.substr(0, registry_value_characters),
                                           adapter_name))
            continue;
        // A matching sub-key without a text description does not end the search; a later one may
        // still supply it.
        const auto driver = store.read_value(registry_local_machine, key, u"DriverDesc");
        if (!driver || driver->type != CRegistryValueType::text)
            continue;
        description = driver->text.substr(0, registry_value_characters);
        return true;
    }
    return false;
}

} // namespace

void BuiltinGetComputerIP(CMathValue* result, int, CMathValue**) {
    const std::vector<in_addr> addresses = local_addresses(256);
    // Only the first address is reported; a failed look-up gives empty text.
    set_text_result(result, addresses.empty() ? std::u16string() : dotted(addresses.front()));
}

void BuiltinGetIPAll(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count != 1 || arguments == nullptr) {
        set_integer_result(result, -1);
        result->quality = 0;
        return;
    }
    if (!is_text(*arguments[0]) || text_argument(*arguments[0]).empty()) {
        set_integer_result(result, -2);
        result->quality = 0;
        return;
    }
    CTagArrayWalk array;
    // An array that cannot be opened is no error: the addresses are still counted and just not
    // written.
    const bool resolved = array.open(*arguments[0]);
    int count = 0;
    for (const in_addr& address : local_addresses(128)) {
        // Counted before the write test, so with three addresses and an array of two elements the
        // result is 3.
        ++count;
        // Element n gets address n, whatever element the name gives; one the array does
        // not hold is not written.
        if (!resolved || count > 32767 || !array.holds(count))
            continue;
        CVar element = array.reference();
        // The limit of 32767 tested above keeps this cast within 16 bits.
        element.index = static_cast<int16_t>(-count);
        VXWriteString(&element, dotted(address).c_str(), no_sender_task);
    }
    set_integer_result(result, count);
}

void BuiltinGetNetMacId(CMathValue* result, int argument_count, CMathValue** arguments) {
    // Both arrays are optional; with no arguments the call only counts adapters.
    if (argument_count >= 3)
        return set_integer_result(result, -1);
    for (int i = 0; i < argument_count; ++i) {
        if (arguments == nullptr || !is_text(*arguments[i]))
            return set_integer_result(result, -2);
    }
    const platform::ModuleHandle library = platform::load_module(u"IPHLPAPI.DLL");
    // A missing library or entry point leaves this null, and the call then answers 0 unless an
    // array fails to open.
    auto* get_adapters = platform::from_entry_point<GetAdaptersInfoEntry>(
        library != 0 ? platform::get_entry_point(library, "GetAdaptersInfo") : nullptr);
    CTagArrayWalk macs;
    CTagArrayWalk names;
    // Serves as error code and as adapter count. An error makes it non-zero, which skips the walk
    // below, so the two never mix.
    int code = 0;
    if (argument_count >= 1 && !macs.open(*arguments[0]))
        code = -3;
    else if (argument_count >= 2 && !names.open(*arguments[1]))
        code = -4;
    // Built from whole CAdapterInfo elements, so the byte size passed on is rounded down to a
    // multiple of the structure and the storage is properly aligned.
    std::vector<CAdapterInfo> buffer(adapter_buffer_bytes / sizeof(CAdapterInfo));
    auto size = static_cast<uint32_t>(buffer.size() * sizeof(CAdapterInfo));
    if (code == 0 && get_adapters != nullptr && get_adapters(buffer.data(), &size) == 0) {
        const CRegistryStore store = CRegistryStore::Runtime();
        // The two arrays fill independently. If the first Ethernet adapter has no description and
        // the second has one, that description goes to names element 0 while its address is in
        // macs element 1.
        int macs_written = 0;
        int names_written = 0;
        for (const CAdapterInfo* adapter = buffer.data(); adapter != nullptr;
             adapter = adapter->next) {
            // Adapters of other types are counted too, before the type test skips them.
            ++code;
            if (adapter->type != adapter_type_ethernet)
                continue;
            if (argument_count >= 1 && macs_written < macs.count()) {
                const CVar element = macs.element(macs_written++);
                VXWriteString(&element, mac_text(*adapter).c_str(), no_sender_task);
            }
            std::u16string description;
            // The registry search comes last, so it is not run once the names array is full or
            // when none was given.
            if (argument_count >= 2 && names_written < names.count() &&
                registry_description(store, platform::ansi_to_utf16(adapter->adapter_name),
                                     description)) {
                const CVar element = names.element(names_written++);
                VXWriteString(&element, description.c_str(), no_sender_task);
            }
        }
    }
    // Released only after the walk, since get_adapters points into this library; the null test
    // covers a failed load.
    if (library != 0)
        platform::free_module(library);
    set_integer_result(result, code);
}

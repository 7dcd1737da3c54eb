// The network functions: the local host name's addresses, and the adapters of an IP
// helper library registered by the test (an Ethernet and a loopback adapter) with their
// descriptions in the registry store.
#include "builtins/network_functions.h"
#include "builtins/registry_store.h"
#include "platform/adapter_info_forms.h"
#include "platform/module_table.h"
#include "siblings/network/ip_helper_library.h"

#include "tests/builtins/builtin_fixture.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::to_utf8;

// The numbers by which call() picks the three functions under test.
constexpr int get_computer_ip = 175;
constexpr int get_ip_all = 194;
constexpr int get_net_mac_id = 232;

// Reads a tag as text. The buffer starts zeroed and the limit is one less than its size, so the
// text stays terminated, and a read that writes nothing gives "".
std::string read_text(const char16_t* name) {
    const CVar reference = BuiltinFixture::var(name);
    char16_t buffer[2048] = {};
    VXReadStringExt(&reference, buffer, 2047, nullptr, nullptr);
    return to_utf8(buffer);
}

// The host's IPv4 addresses as the system's resolver gives them.
std::vector<std::string> host_addresses() {
    char name[129] = {};
    // gethostname need not terminate a name it cuts short. Passing 128 for 129 zeroed bytes leaves
    // a final 0 in place.
    gethostname(name, 128);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list one address several times, once for each type,
    // and the count would no longer match.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    // An unresolvable host name is no test failure: the list stays empty, and the test then
    // expects "" and a count of 0.
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return addresses;
    // The cast to sockaddr_in is valid because the hints ask for AF_INET only.
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, text,
                  sizeof text);
        addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

class NetworkFunctionsTest : public BuiltinFixture {
public:
    // Macs with 1 has the elements 0 and 1 that the tests use, and Names with 8 reaches element 8.
    NetworkFunctionsTest() : BuiltinFixture(u"#9|Names|8|3|-|Names\r\n#10|Macs|1|3|-|Macs\r\n") {}
};

TEST_F(NetworkFunctionsTest, AddressesOfTheHostName) {
    const std::vector<std::string> addresses = host_addresses();
    const auto first = call(get_computer_ip, {});
    EXPECT_EQ(first.type(), 3);
    EXPECT_EQ(to_utf8(first.text()), addresses.empty() ? "" : addresses[0]);

    // The index in the argument does not move the output: despite Names[5], the addresses start at
    // element 1.
    const auto all = call(get_ip_all, {text(u"Names[5]")});
    EXPECT_EQ(all.integer(), static_cast<int>(addresses.size()));
    EXPECT_EQ(all.quality(), 192);
    // The comparison stops at eight, where Names ends, though the returned count covers every
    // address.
    for (size_t i = 0; i < addresses.size() && i < 8; ++i) {
        const std::u16string element =
            u"Names[" + test_support::to_u16(std::to_string(i + 1)) + u"]";
        EXPECT_EQ(read_text(element.c_str()), addresses[i]) << i;
    }
    EXPECT_EQ(read_text(u"Names[0]"), "") << "the first address goes to element 1";
    // An unknown tag is not refused, and the addresses are still counted.
    EXPECT_EQ(call(get_ip_all, {text(u"Nothing")}).integer(), static_cast<int>(addresses.size()));

    // An empty text and a number are refused alike with -2, while a missing argument gives -1.
    for (const auto& arguments : std::vector<std::vector<CMathValue>>{{text(u"")}, {integer(1)}}) {
        const auto refused = call(get_ip_all, arguments);
        EXPECT_EQ(refused.integer(), -2);
        EXPECT_EQ(refused.quality(), 0);
    }
    const auto no_argument = call(get_ip_all, {});
    EXPECT_EQ(no_argument.integer(), -1);
    EXPECT_EQ(no_argument.quality(), 0);
}

// Plays the system's adapter query. A buffer too small for two records is refused with the
// overflow code and left untouched.
uint32_t two_adapters(CAdapterInfo* buffer, uint32_t* size) {
    if (*size < 2 * sizeof(CAdapterInfo))
        return adapter_error_buffer_overflow;
    // Zeroing also ends the list, since the second record's next stays null.
    std::memset(buffer, 0, 2 * sizeof(CAdapterInfo));
    // The loopback adapter comes first, so finding the Ethernet address in Macs[0] later shows
    // that elements count the adapters written and not their place in the list.
    std::strcpy(buffer[0].adapter_name, "lo");
    buffer[0].type = adapter_type_loopback;
    buffer[0].next = &buffer[1];
    std::strcpy(buffer[1].adapter_name, "{1A2B-ETH}");
    const unsigned char mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF};
    std::memcpy(buffer[1].address, mac, sizeof mac);
    buffer[1].address_length = 6;
    buffer[1].type = adapter_type_ethernet;
    return 0;
}

// Registers the two-adapter library before the runtime starts; our own afterwards.
struct CTwoAdapterLibrary {
    CTwoAdapterLibrary() {
        platform::register_module(
            u"IPHLPAPI.DLL", {{"GetAdaptersInfo", 0,
                               platform::to_entry_point<GetAdaptersInfoEntry>(&two_adapters)}});
    }
    ~CTwoAdapterLibrary() { RegisterIpHelperLibrary(); }
};
// The order of the bases matters: the library is registered before the fixture is constructed and
// put back only after it is destroyed.
class NetMacIdTest : public CTwoAdapterLibrary, public NetworkFunctionsTest {};

TEST_F(NetMacIdTest, CountsEveryAdapterAndWritesTheEthernetOnes) {
    const std::u16string key = network_adapter_class_key;
    CRegistryStore store = CRegistryStore::Runtime();
    // This entry belongs to a different adapter, so the right description is found only by
    // matching NetCfgInstanceId and not by taking the first subkey.
    ASSERT_TRUE(store.write_value(0, key + u"\\0001", u"NetCfgInstanceId",
                                  CRegistryValue::of_text(u"{other}")));
    ASSERT_TRUE(store.write_value(0, key + u"\\0001", u"DriverDesc",
                                  CRegistryValue::of_text(u"Other adapter")));
    // The id differs from the adapter's "{1A2B-ETH}" in case only, so the match must ignore case.
    ASSERT_TRUE(store.write_value(0, key + u"\\0007", u"NetCfgInstanceId",
                                  CRegistryValue::of_text(u"{1a2b-eth}")));
    ASSERT_TRUE(store.write_value(0, key + u"\\0007", u"DriverDesc",
                                  CRegistryValue::of_text(u"Test Ethernet")));

    // The count includes the loopback adapter, and without arguments nothing but the count is
    // asked for.
    EXPECT_EQ(call(get_net_mac_id, {}).integer(), 2);
    set_text(u"Macs[1]", u"untouched");
    EXPECT_EQ(call(get_net_mac_id, {text(u"Macs"), text(u"Names")}).integer(), 2);
    EXPECT_EQ(read_text(u"Macs[0]"), "00-1A-2B-3C-4D-EF");
    EXPECT_EQ(read_text(u"Macs[1]"), "untouched") << "one Ethernet adapter, one address";
    EXPECT_EQ(read_text(u"Names[0]"), "Test Ethernet");
    EXPECT_EQ(read_text(u"Names[1]"), "");

    struct CCase {
        const char* name;
        std::vector<CMathValue> arguments;
        int expected;
    };
    // Each row passes the checks tested by the rows before it: the unknown name tag gives -4 only
    // because its MAC tag is known.
    const CCase cases[] = {
        {"three arguments", {text(u"Macs"), text(u"Names"), text(u"Names")}, -1},
        {"a number", {integer(1)}, -2},
        {"unknown MAC tag", {text(u"Nothing")}, -3},
        {"unknown name tag", {text(u"Macs"), text(u"Nothing")}, -4},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(call(get_net_mac_id, c.arguments).integer(), c.expected) << c.name;
}

} // namespace

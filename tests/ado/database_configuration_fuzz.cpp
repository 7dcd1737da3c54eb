// Fuzz target: any bytes as a database configuration file. The reader may accept or
// refuse, but never crash, read out of bounds or leak; an accepted document names only
// the engines the library knows, a refused one says why, and reading is repeatable.
#include "siblings/ado/database_configuration.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool known_engine(const HvADOConfig& half) {
    const std::u16string_view engine = half.connection1.view();
    return engine.empty() || engine == u"sqlite" || engine == u"postgresql";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    HvADODBConfig config;
    std::string error;
    const bool accepted = parse_database_configuration(document, config, error);
    if (accepted != error.empty())
        std::abort();
    if (accepted && (!known_engine(config.primary) || !known_engine(config.secondary)))
        std::abort();
    HvADODBConfig again;
    std::string second_error;
    if (parse_database_configuration(document, again, second_error) != accepted ||
        second_error != error)
        std::abort();
    if (accepted && (again.primary.table_name.view() != config.primary.table_name.view() ||
                     again.secondary.connection2.view() != config.secondary.connection2.view()))
        std::abort();
    return 0;
}

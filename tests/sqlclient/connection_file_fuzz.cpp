// Fuzz target: any bytes as a connection file. The reader may accept or refuse, but never
// crash, read out of bounds or leak; an accepted document names an engine the library
// knows and a database, a refused one says why, and reading is repeatable.
#include "siblings/sqlclient/connection_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    ConnectionConfig config;
    std::string error;
    const bool accepted = parse_connection_file(document, "/config/", config, error);
    if (accepted != error.empty())
        std::abort();
    const std::u16string_view engine = config.engine.view();
    if (accepted && ((engine != u"sqlite" && engine != u"postgresql") || config.database.empty()))
        std::abort();
    ConnectionConfig again;
    std::string second_error;
    if (parse_connection_file(document, "/config/", again, second_error) != accepted ||
        second_error != error)
        std::abort();
    if (accepted && (again.database.view() != config.database.view() || again.port != config.port ||
                     again.delimiters != config.delimiters))
        std::abort();
    return 0;
}

// Writing a database configuration back in the form siblings/ado/database_configuration.h
// reads: the trend tables' ".trd" files and "BatchHistory.trd", which the runtime fills
// from a group's configuration and saves before opening the batch history table.
//
//   std::string error;
//   save_database_configuration(u"/app/config/BatchHistory.trd", config, error);
#pragma once

#include "platform/database_library_forms.h"

#include <string>
#include <string_view>

// The document of a configuration. A half is written when it names an engine or takes
// the defaults; an empty engine of a half that takes the defaults is left for the
// defaults to fill when the file is opened.
std::string database_configuration_document(const HvADODBConfig& config);

// Writes the document into "<path>_NEW_", flushes it and renames it over the file, which
// keeps the old file's access rights; a failure leaves the old file as it was and gives
// false with `error`.
bool save_database_configuration(std::u16string_view path, const HvADODBConfig& config,
                                 std::string& error);

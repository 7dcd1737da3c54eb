// The runtime's trace: one line of text to the runtime's logs. Code everywhere calls
// RuntimeTrace; the logs behind it (window lists, local log, date and time suffix)
// are those of the trace log object.
//
//   RuntimeTrace(platform::Format(u"Error reading file %s: (%s)", path, cause));
#pragma once

#include <functional>
#include <string_view>

// Writes one trace line. Never throws.
void RuntimeTrace(std::u16string_view line);

// Installs a sink that sees every trace line besides the logs, until the returned
// previous sink is put back; an empty sink removes it. Without a sink, lines that
// come before start-up has made the log objects go to standard error. Used by hosts
// and tests.
using TraceSink = std::function<void(std::u16string_view)>;
TraceSink SetTraceSink(TraceSink sink);

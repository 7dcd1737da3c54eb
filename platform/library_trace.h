// The trace of our own sibling libraries: a library that must report something (a refused
// connection text, a configuration it cannot read) writes one line here, and the runtime
// installs a sink that hands it to its trace. Without a sink the line goes to standard
// error. Call it while holding none of the library's locks: the runtime's trace takes
// RuntimeLock.
//
//   platform::library_trace(u"HalvetADO: connection text holds a password, refused");
#pragma once

#include <string_view>

namespace platform {

using LibraryTraceSink = void (*)(std::u16string_view line);

// Installs the sink (null restores standard error) and returns the previous one.
LibraryTraceSink set_library_trace_sink(LibraryTraceSink sink);

void library_trace(std::u16string_view line);

} // namespace platform

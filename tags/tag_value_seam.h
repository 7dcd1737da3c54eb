// The state flags of the value cell that a tag reference text names, as the trace and
// other foundation exports reach them before the tag database is built: the text is
// resolved as DBGetVarExt and VXFindVar do. Null when it does not resolve, which is
// always while no tag database is loaded.
//
//   if (uint32_t* flags = FindTagValueStateFlags(u"Tank1")) *flags |= tag_value_trace_writes;
#pragma once

#include <cstdint>
#include <string_view>

// Bit 4 of a value cell's state flags: every successful write of the element is traced.
inline constexpr uint32_t tag_value_trace_writes = 1u << 4;

uint32_t* FindTagValueStateFlags(std::u16string_view reference_text);

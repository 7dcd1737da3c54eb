// Messages that the runtime shows to the operator at start-up and on file errors:
// a message box through the host's sink, or on a blind device ([OEM] BlindDevice) a
// line "CEMessageBox (<type>) - <text>" in the diagnostic log.
//
//   ShowRuntimeMessage(MB_OK, u"Windows sockets initialization failed.");
#pragma once

#include <string_view>

// Message-box types and results of the framework the runtime was written against.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;

// Shows the text with the box type; returns the button pressed (1 on a blind device).
int ShowRuntimeMessage(unsigned type, std::u16string_view text);

// The entry-point forms of the dial-up library "PelRAS.dll", which the dial-up functions
// call. There is no dial-up service on this system, so no such library is registered and
// the functions answer that it is missing; a host (or a test) may register one. Texts are
// UTF-16 and terminated; "type" selects what the name is (0 or 1; GetClientIP's caller
// accepts 2 too).
//
//   auto status = platform::from_entry_point<DialUpStatusEntry>(entry);
//   int answer = status(0, u"Office", buffer);
#pragma once

// The length of a text buffer handed to the library, in characters.
inline constexpr int dial_up_text_buffer_length = 1026;
// DialStatus's answer for a connected entry.
inline constexpr int dial_up_connected = 8192;

using DialUpEntry = int(int type, const char16_t* name, const char16_t* user,
                        const char16_t* password, const char16_t* domain,
                        const char16_t* phone_number);
// DialStatus and DialError: the buffer (null for none) receives the status or error text.
using DialUpStatusEntry = int(int type, const char16_t* name, char16_t* buffer);
using DialUpHangUpEntry = int(int type, const char16_t* name);
// FindModem and FindAllDevices: with a null buffer, the list's length in characters; with
// a buffer, the names each followed by a tab, and their number.
using DialUpFindEntry = int(char16_t* buffer);
// 0 when the client address was written into the buffer, else an error code.
using DialUpClientAddressEntry = int(char16_t* buffer);

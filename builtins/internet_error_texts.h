// The descriptions of the internet error codes that the FTP client reports, and the few
// system error codes of local files it meets, in the English of the internet client's
// documentation.
//
//   const char16_t* text = InternetErrorDescription(12015);
#pragma once

#include <cstdint>

// Internet error codes the transfers produce.
inline constexpr uint32_t internet_error_timeout = 12002;
inline constexpr uint32_t internet_error_extended = 12003;
inline constexpr uint32_t internet_error_internal = 12004;
inline constexpr uint32_t internet_error_invalid_url = 12005;
inline constexpr uint32_t internet_error_unrecognized_scheme = 12006;
inline constexpr uint32_t internet_error_name_not_resolved = 12007;
inline constexpr uint32_t internet_error_login_failure = 12015;
inline constexpr uint32_t internet_error_operation_cancelled = 12017;
inline constexpr uint32_t internet_error_cannot_connect = 12029;
inline constexpr uint32_t internet_error_connection_aborted = 12030;
inline constexpr uint32_t internet_error_async_thread_failed = 12047;
inline constexpr uint32_t internet_error_sec_cert_errors = 12055;
inline constexpr uint32_t internet_error_security_channel = 12157;
// System error codes of the local side.
inline constexpr uint32_t system_error_file_not_found = 2;
inline constexpr uint32_t system_error_access_denied = 5;
inline constexpr uint32_t system_error_file_exists = 80;
inline constexpr uint32_t system_error_disk_full = 112;

// The table's description of an internet (or listed system) error code; null when the
// table has none.
const char16_t* InternetErrorDescription(uint32_t code);
// The system's message for a system error code of the local side; null when there is none.
const char16_t* SystemErrorMessage(uint32_t code);

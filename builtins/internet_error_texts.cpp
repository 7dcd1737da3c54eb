// The table of internet error descriptions.
#include "builtins/internet_error_texts.h"

#include <cstddef>

namespace {

// One row of a lookup table. It is a plain aggregate of a number and a pointer, so both tables
// below can be constant data built at compile time, with no start-up code and no locking needed
// for readers on several threads.
struct CErrorText {
    uint32_t code;
    // Points to a string literal, which lives as long as the program, so the pointer can be handed
    // out without a copy and must not be freed. Rows need a non-null text, because the lookup uses
    // null to say that a code has no row.
    const char16_t* text;
};

// The first four rows are general system codes outside the 12000 range, and the numbering has
// gaps. Code 12003, which the header names internet_error_extended, has no row, so asking for it
// gives null and the caller needs another source for its text. Several codes share one wording,
// such as 12031 and 12032, so a text cannot be mapped back to its code. Long texts are adjacent
// literals that the compiler joins: each piece but the last ends with its own space, and the comma
// belongs after the closing brace.
constexpr CErrorText internet_errors[] = {
    {6, u"The handle is invalid."},
    {18, u"There are no more files."},
    {234, u"More data is available."},
    {259, u"No more data is available."},
    {12001, u"No more handles could be generated at this time."},
    {12002, u"The request has timed out."},
    {12004, u"An internal error has occurred."},
    {12005, u"The URL is invalid."},
    {12006, u"The URL scheme could not be recognized, or is not supported."},
    {12007, u"The server name could not be resolved."},
    {12008, u"The requested protocol could not be located."},
    {12009, u"A request to InternetQueryOption or InternetSetOption specified an invalid option "
            u"value."},
    {12010, u"The length of an option supplied to InternetQueryOption or InternetSetOption is "
            u"incorrect for the type of option specified."},
    {12011, u"The request option cannot be set, only queried."},
    {12012, u"The Win32 Internet function support is being shut down or unloaded."},
    {12013, u"The request to connect and log on to an FTP server could not be completed because "
            u"the supplied user name is incorrect."},
    {12014, u"The request to connect and log on to an FTP server could not be completed because "
            u"the supplied password is incorrect."},
    {12015, u"The request to connect and log on to an FTP server failed."},
    {12016, u"The requested operation is invalid."},
    {12017, u"The operation was canceled, usually because the handle on which the request was "
            u"operating was closed before the operation completed."},
    {12018, u"The type of handle supplied is incorrect for this operation."},
    {12019, u"The requested operation cannot be carried out because the handle supplied is not "
            u"in the correct state."},
    {12020, u"The request cannot be made via a proxy."},
    {12021, u"A required registry value could not be located."},
    {12022, u"A required registry value was located but is an incorrect type or has an invalid "
            u"value."},
    {12023, u"Direct network access cannot be made at this time."},
    {12024, u"An asynchronous request could not be made because a zero context value was "
            u"supplied."},
    {12025, u"An asynchronous request could not be made because a callback function has not "
            u"been set."},
    {12026, u"The required operation could not be completed because one or more requests are "
            u"pending."},
    {12027, u"The format of the request is invalid."},
    {12028, u"The requested item could not be located."},
    {12029, u"The attempt to connect to the server failed."},
    {12030, u"The connection with the server has been terminated."},
    {12031, u"The connection with the server has been reset."},
    {12032, u"The connection with the server has been reset."},
    {12033, u"The request to the proxy was invalid."},
    {12034, u"A user interface or other blocking operation has been requested."},
    {12036, u"The request failed because the handle already exists."},
    {12037, u"SSL certificate date that was received from the server is bad. The certificate is "
            u"expired."},
    {12038, u"SSL certificate common name (host name field) is incorrect."},
    {12039, u"The application is moving from a non-SSL to an SSL connection because of a "
            u"redirect."},
    {12040, u"The application is moving from an SSL to an non-SSL connection because of a "
            u"redirect."},
    {12041, u"The application is moving from an SSL to an non-SSL connection because of a "
            u"redirect."},
    {12042, u"The application is posting data to a server that is not secure."},
    {12043, u"The application is posting data to a server that is not secure."},
    {12044, u"The server is requesting client authentication."},
    {12045, u"The function is unfamiliar with the Certificate Authority that generated the "
            u"server's certificate."},
    {12046, u"Client authorization is not set up on this computer."},
    {12047, u"The application could not start an asynchronous thread."},
    {12048, u"The function could not handle the redirection, because the scheme changed (for "
            u"example, HTTP to FTP)."},
    {12049, u"Another thread has a password dialog box in progress."},
    {12050, u"The dialog box should be retried."},
    {12052, u"The data being submitted to an SSL connection is being redirected to a non-SSL "
            u"connection."},
    {12053, u"The request requires a CD-ROM to be inserted in the CD-ROM drive to locate the "
            u"resource requested."},
    {12054, u"The requested resource requires Fortezza authentication."},
    {12055, u"The SSL certificate contains errors."},
    {12056, u"ERROR_INTERNET_SEC_CERT_REV_FAILED"},
    {12110, u"The requested operation cannot be made on the FTP session handle because an "
            u"operation is already in progress."},
    {12111, u"The FTP operation was not completed because the session was aborted."},
    {12112, u"Passive mode is not available on the server."},
    {12130, u"An error was detected while parsing data returned from the Gopher server."},
    {12131, u"The request must be made for a file locator."},
    {12132, u"An error was detected while receiving data from the Gopher server."},
    {12133, u"An error was detected while receiving data from the Gopher server."},
    {12134, u"The supplied locator is not valid."},
    {12135, u"The type of the locator is not correct for this operation."},
    {12136, u"The requested operation can be made only against a Gopher+ server, or with a "
            u"locator that specifies a Gopher+ operation."},
    {12137, u"The requested attribute could not be located."},
    {12138, u"The requested attribute could not be located."},
    {12150, u"The requested header could not be located."},
    {12151, u"The server did not return any headers."},
    {12152, u"The server response could not be parsed."},
    {12153, u"The supplied header is invalid."},
    {12154, u"The request made to HttpQueryInfo is invalid."},
    {12155, u"The request made to HttpQueryInfo is invalid."},
    {12156, u"The redirection failed because either the scheme changed (for example, HTTP to "
            u"FTP) or all attempts made to redirect failed (default is five attempts)."},
    {12157, u"The application experienced an internal error loading the SSL libraries."},
    {12158, u"The function was unable to cache the file."},
    {12159, u"The required protocol stack is not loaded and the application cannot start "
            u"WinSock."},
    {12160, u"The HTTP request was not redirected."},
    {12161, u"The HTTP cookie requires confirmation."},
    {12162, u"The HTTP cookie was declined by the server."},
    {12163, u"The Internet connection has been lost."},
    {12164, u"The Web site or server indicated is unreachable."},
    {12165, u"The designated proxy server cannot be reached."},
    {12166, u"There was an error in the automatic proxy configuration script."},
    {12167, u"The automatic proxy configuration script could not be downloaded. The "
            u"INTERNET_FLAG_MUST_CACHE_REQUEST flag was set."},
    {12168, u"The redirection requires user confirmation."},
    {12169, u"SSL certificate is invalid."},
    {12170, u"SSL certificate was revoked."},
    {12171, u"The function failed due to a security check."},
    {12172, u"Initialization of the WinINet API has not occurred. Indicates that a higher-level "
            u"function, such as InternetOpen, has not been called yet."},
    {12173, u"Not currently implemented."},
    {12174, u"The MS-Logoff digest header has been returned from the website. This header "
            u"specifically instructs the digest package to purge credentials for the associated "
            u"realm. This error will only be returned if "
            u"INTERNET_ERROR_MASK_LOGIN_FAILURE_DISPLAY_ENTITY_BODY option has been set."},
};

// Kept apart from the table above, and the two have no code in common: 5 is found only here and 6
// only there. A caller that does not know the kind of its code can therefore ask both functions in
// either order. Codes 3 and 8 have a text here although the header declares no constant for them.
constexpr CErrorText system_messages[] = {
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {5, u"Access is denied."},
    {8, u"Not enough memory resources are available to process this command."},
    {80, u"The file exists."},
    {112, u"There is not enough space on the disk."},
};

// Taking the array by reference lets the compiler deduce N, so tables of different lengths share
// this search and a new row needs no count to be updated. A plain pointer parameter would lose the
// length and the range loop would not compile.
template <size_t N> const char16_t* find_text(const CErrorText (&table)[N], uint32_t code) {
    // Rows are tried from the top, so the search does not depend on sorted codes. If a code were
    // entered twice, the upper row would win and the lower one would be unreachable.
    for (const CErrorText& entry : table) {
        // Codes match exactly, with no nearest row or range: 12003 passes both 12002 and 12004 and
        // falls through to the null below.
        if (entry.code == code)
            return entry.text;
    }
    // Null rather than an empty text, so a caller can tell an unknown code apart and must test the
    // result before building a string from it.
    return nullptr;
}

} // namespace

// Searches the larger table alone: 12015 gives the failed FTP log on text, while 112 gives null
// even though the other table knows it.
const char16_t* InternetErrorDescription(uint32_t code) {
    return find_text(internet_errors, code);
}

// The counterpart for failures of local files: 112 gives the disk space message, while 12015 gives
// null because the internet table is not consulted as a fallback.
const char16_t* SystemErrorMessage(uint32_t code) {
    return find_text(system_messages, code);
}

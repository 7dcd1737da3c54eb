// CBuiltinsRuntime: the built-in function library's part of the runtime state, what its
// handlers keep between calls (the handlers themselves are plain functions). The
// application object owns one (CRoomOwner); handlers reach it through BuiltinsRuntime().
// A new member goes here, and shut-down's renewal gives it back fresh.
//
//   int number = BuiltinsRuntime().m_random.next();
#pragma once

#include "builtins/builtin_seams.h"
#include "builtins/lookup_table.h"
#include "builtins/pel_ftp.h"
#include "builtins/random_generator.h"
#include "builtins/smtp_client.h"

class CBuiltinsRuntime {
public:
    // Seeds the random generator with the millisecond tick count.
    CBuiltinsRuntime();

    // RAND's generator, seeded when the room is made (at load, and again when shut-down
    // renews the room for the next start).
    CRandomGenerator m_random;

    // The table of LookupLoad, LookupGet and LookupContains, empty until a load.
    CLookupTable m_lookupTable;

    // The mail client of CNFEMAIL and SENDEMAIL (its settings also serve the settings
    // getters); its connection is closed without a word when the room goes.
    CSmtpClient m_smtpClient;

    // The FTP client of CNFFTP, FTPGET, FTPPUT and FTPSTATUS; shut-down stops a running
    // transfer and waits for its worker, which uses the client.
    CPelFtp m_ftp;
};

// The built-in library's object of the application object.
CBuiltinsRuntime& BuiltinsRuntime();

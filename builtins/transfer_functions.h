// The transfer functions: CNFFTP, FTPGET, FTPPUT and FTPSTATUS over the runtime's FTP
// client, WEBGETFILE over one HTTP download, and GETSERVERHOSTNAME.
//
//   CNFFTP("127.0.0.1", "anonymous", "", 1, 2121)
//   FTPGET("report.csv", "report.csv", 12)
#pragma once

struct CMathValue;

void BuiltinCnfFtp(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinFtpGet(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinFtpPut(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinFtpStatus(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinWebGetFile(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetServerHostName(CMathValue* result, int argument_count, CMathValue** arguments);

// The mail functions: CNFEMAIL and SENDEMAIL over the runtime's SMTP client, SENDEMAILEXT
// and GETSTATUSSENDEMAILEXT through the mail library "PelMail.dll".
//
//   CNFEMAIL("127.0.0.1:2525", "plc@example.test")
//   SENDEMAIL("Subject", "Body", "a@x.test; b@x.test")
#pragma once

struct CMathValue;

void BuiltinCnfEmail(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSendEmail(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSendEmailExt(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetStatusSendEmailExt(CMathValue* result, int argument_count, CMathValue** arguments);

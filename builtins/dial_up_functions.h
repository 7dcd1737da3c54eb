// The dial-up functions: DIALUP, DIALSTATUS, DIALERROR, HANGUP, FINDMODEM, FINDALLDEVICES
// and DIALGETCLIENTIP hand their work to the dial-up library "PelRAS.dll" that start-up
// bound, check and convert their arguments and write the texts that come back into tags.
// No such library is registered on this system, so they answer that it is missing.
//
//   DIALUP(0, "Office", "user", "password", "", "5550100")
#pragma once

struct CMathValue;

void BuiltinDialUp(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDialStatus(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDialError(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinHangUp(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinFindModem(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinFindAllDevices(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDialGetClientIP(CMathValue* result, int argument_count, CMathValue** arguments);

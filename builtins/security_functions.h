// The users and security functions: log-on and log-off, security levels and electronic
// signatures, the user lists and a user's full name, ageing and state, the changes of
// users (create, remove, block, unblock, set a password), the export and import of the
// security system and its status. Each checks its arguments, calls one entry point of the
// security core ("vkern.dll", by ordinal) and turns the answer into its result; LOGON
// and CREATEUSER without arguments and SETPASSWORD ask the viewer first (the named
// requests "Logon", "CreateUser", "SetPassword"). Results are integers with quality 192
// unless a comment says otherwise.
//
//   LOGON("Ann", "s3cret")      // 1 logged on, 0 not
//   GETUSERNAMES("Users", 1)    // the users not blocked, from Users[0]; how many written
#pragma once

#include <cstdint>

struct CMathValue;

// LOGON(optUser, optPassword): without arguments the viewer's reply to "Logon" (-10000
// without a viewer); with one or two texts 1 logged on, 0 not; 0 with quality 0 for a
// non-text argument or three and more.
void BuiltinLogon(CMathValue* result, int argument_count, CMathValue** arguments);
// LOGOFF(): 1 logged off, 0 not.
void BuiltinLogOff(CMathValue* result, int argument_count, CMathValue** arguments);
// CHECKSECURITYLEVEL(level, optType): 1 granted, 0 not; -1 more than 2 arguments, -2 an
// argument that is not an integer. The level is cut to 16 bits.
void BuiltinCheckSecurityLevel(CMathValue* result, int argument_count, CMathValue** arguments);
// CHECKESIGN(optLevel): the core's answer; 0 with quality 0 for more than one argument.
void BuiltinCheckESign(CMathValue* result, int argument_count, CMathValue** arguments);
// GETLASTESIGNUSER(): the last signer's name as a text; the integer 0 without one; -1
// when arguments are given.
void BuiltinGetLastESignUser(CMathValue* result, int argument_count, CMathValue** arguments);
// GETUSERNAMES("users", optType, "optGroups"): writes type 0 every user, 1 those not
// blocked, 2 the blocked ones into the users array from its named element on (the groups
// of each, joined with ";", into the groups array), stopping at each array's last
// element; the number of names written. -1 a count outside 1..3, -2 a users name that is
// not a text or does not resolve, -3 another type, -4 a groups name that is not a text or
// does not resolve.
void BuiltinGetUserNames(CMathValue* result, int argument_count, CMathValue** arguments);
// GETUSERFULLNAME(user, "tag"): 1 written, 0 no full name, -2 a non-text argument, -3 a
// tag name that does not resolve.
void BuiltinGetUserFullName(CMathValue* result, int argument_count, CMathValue** arguments);
// GETUSERPWDAGING(user): the core's answer; 0 with quality 0 for another count.
void BuiltinGetUserPwdAging(CMathValue* result, int argument_count, CMathValue** arguments);
// GETUSERSTATE(user): the core's state; -3 no such user, -2 not a text, -1 no argument.
void BuiltinGetUserState(CMathValue* result, int argument_count, CMathValue** arguments);
// CREATEUSER(optUser, optGroup, optPassword, optFullName): without arguments the viewer's
// reply to "CreateUser" when there is a viewer; otherwise the core's answer translated
// (0 created, 3 the user exists, ...; -1 an answer without a code); 1 more than 4
// arguments.
void BuiltinCreateUser(CMathValue* result, int argument_count, CMathValue** arguments);
// REMOVEUSER(user), BLOCKUSER(user), UNBLOCKUSER(user): the core's answer translated; 1
// no argument, 2 not a text.
void BuiltinRemoveUser(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinBlockUser(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinUnblockUser(CMathValue* result, int argument_count, CMathValue** arguments);
// SETPASSWORD(optUser, optNew, optConfirmation, optOld): the viewer's reply to
// "SetPassword"; without a viewer the core's answer translated, 1 more than 4 arguments,
// 2 an argument that is not a text. An argument holding a double quote is refused with 2
// before anything is sent: the request's argument list has no escape for it.
void BuiltinSetPassword(CMathValue* result, int argument_count, CMathValue** arguments);
// EXPORTSECURITYSYSTEM(optFile, optPassword): 1 exported, 0 not; -1 more than 2
// arguments, -2 a non-text argument.
void BuiltinExportSecuritySystem(CMathValue* result, int argument_count, CMathValue** arguments);
// IMPORTSECURITYSYSTEM(optSystemPassword, optFile, optFilePassword, optType): 1 imported,
// 0 not; -1 more than 4 arguments, -2 argument 1, 2 or 3 not a text.
void BuiltinImportSecuritySystem(CMathValue* result, int argument_count, CMathValue** arguments);
// GETSECURITYSYSTEMSTATUS(optType): the core's answer; 2 more than one argument, 3 an
// argument that is not an integer.
void BuiltinGetSecuritySystemStatus(CMathValue* result, int argument_count, CMathValue** arguments);

// The translation of the core's answers to user changes: the function's code for the
// answer, `other` for an answer its table does not list.
enum class CUserChangeTable { create_user, remove_user, block_user, set_password };
int32_t translate_user_change(CUserChangeTable table, int32_t answer);

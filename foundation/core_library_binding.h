// The runtime's calls into the security and localisation core library, bound by
// ordinal from the module table on each use. A missing library or entry point makes
// the call do nothing (and, where it answers, answer 0 or null).
//
//   HandCallbacksToCoreLibrary(callback, translator, tracer);   // ordinals 4, 1, 2
//   std::u16string user;  CoreLibraryCurrentUser(user);        // ordinal 29
#pragma once

#include "platform/security_interfaces.h"

#include <string>

// Hands the security callback (ordinal 4), the translator (1) and the tracer (2) to the
// core library, in that order.
void HandCallbacksToCoreLibrary(SecurityManagement::ICallBack* security_callback,
                                VoxTaneInterfaces::ITranslator* translator,
                                VoxTaneInterfaces::ITracer* tracer);
// Hands [Desktop] TouchScale (in percent) to the core library (ordinal 63).
void HandTouchScaleToCoreLibrary(int touch_scale);
// Opens a security context (ordinal 17) with the tag access, the callback, the
// application INI path and the default user; the handle as returned (null without the
// library).
void* OpenSecurityContextInCoreLibrary(VoxTaneInterfaces::ITagAccess* tag_access,
                                       SecurityManagement::ICallBack* security_callback,
                                       const char16_t* application_ini_path,
                                       const char16_t* default_user);
// Closes a security context through ordinal 22.
void CloseSecurityContextInCoreLibrary(void* context);
// The user logged on now (ordinal 29); the text stays as it was without the library.
void CoreLibraryCurrentUser(std::u16string& user);
// The full name of the user (ordinal 31); non-zero when the user has one.
int CoreLibraryUserFullName(const char16_t* user, std::u16string& full_name);
// The station name (ordinal 59); non-zero when it was given, 0 when the caller is to
// take the host name.
int CoreLibraryStation(std::u16string& station);

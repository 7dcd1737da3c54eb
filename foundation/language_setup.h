// Language and culture set-up: the culture name that start-up hands to the security
// and localisation core library before any other INI file is read.
#pragma once

// Chooses the culture for the module and hands it to the core library. Nothing is
// chosen yet: the culture table and the core library's language entry come with the
// translation layer.
void SetUpLanguage(void* module);

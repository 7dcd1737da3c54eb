// Places in DBOpen and DBClose for the steps of later subsystems (see
// database_open_seams.h). Those whose subsystem does not exist yet do nothing; the
// retentive steps live with the retentive store (retentive_store.cpp).
#include "tags/database_open_seams.h"

#include "exports/ap.h"
#include "foundation/core_library_binding.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/tags_runtime.h"

// LoadEventSettings and SaveEventSettingsWhenModified are the event settings'
// (alarms/tags_change_event.cpp).

void OpenSecurityContext() {
    // The core library logs the default user on from inside the open: the user tags are
    // written while SecurityContextLock is held, which the lock order allows only when
    // RuntimeLock is held already.
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    constexpr int longest_default_user = 20;
    char16_t default_user[longest_default_user + 1] = {};
    APGetStr(u"Security", u"DefaultUser", u"Guest", default_user, longest_default_user + 1);
    const char16_t* ini_path = APGetAppIniPath();
    CSingleLock hold(GetVoxtaneApp().SecurityContextLock);
    CTagsRuntime& tags = TagsRuntime();
    // A context still open is kept: a second one would never be closed.
    if (tags.m_securityContext != nullptr)
        return;
    tags.m_securityContext =
        OpenSecurityContextInCoreLibrary(tags.m_tagAccess.get(), tags.m_securityCallBack.get(),
                                         ini_path != nullptr ? ini_path : u"", default_user);
}

// The KTR item tables are made and saved with the table (ktr_table.cpp).

// ClearEventScriptsTable is the script engine's (script/event_scripts.cpp).

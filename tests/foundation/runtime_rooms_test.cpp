// The subsystems' runtime objects across a start, a stop and a second start in one
// process: after shut-down every object is as a new process has it, and the second start
// fills them as the first did.
#include "alarms/alarms_runtime.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/process.h"
#include "script/script_runtime.h"
#include "tags/tags_runtime.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

namespace {

using test_support::ProductFolder;

// Leaves a mark in every subsystem object that start-up and the exports would leave.
void mark_every_room() {
    // Marks go on top of what start-up stored, so the shut-down has both to undo. The ones checked
    // against literals differ from the fresh value, such as change_tick 12 against 0, so a field
    // that is not reset fails its check.
    TagsRuntime().m_previousScreen = u"main.scr";
    TagsRuntime().m_clockLastYear = 2024;
    TagsRuntime().m_counts.application_cells = 7;
    TagsRuntime().m_databaseReferences = 2;
    AlarmsRuntime().m_alarmFormat = 3;
    AlarmsRuntime().m_alarmFileLifeTime = 30;
    AlarmsRuntime().m_alarms.change_tick = 12;
    AlarmsRuntime().m_externalAlarmQueue.emplace_back();
    AlarmsRuntime().m_opcAckQueue.emplace_back(u"first", u"second");
    // The name must be the one expect_fresh_rooms looks up, or that check would pass without
    // testing the removal.
    AlarmsRuntime().m_watchers.Register(u"Watcher", 0, 1);
    // The fresh mode is 1, not 0, so the mark has to be some other number.
    AlarmsRuntime().m_saveAlarmFileRequest.mode = 2;
}

// Compares plain values with a newly constructed CTagsRuntime, so a changed default in the class
// needs no change here. Pointers are held against nullptr directly.
void expect_fresh_tags(const CTagsRuntime& tags) {
    const CTagsRuntime fresh;
    EXPECT_EQ(tags.m_databaseReferences, fresh.m_databaseReferences);
    EXPECT_EQ(tags.m_database, nullptr);
    EXPECT_EQ(tags.m_counts.application_cells, fresh.m_counts.application_cells);
    EXPECT_EQ(tags.m_counts.base_tags_enabled, fresh.m_counts.base_tags_enabled);
    EXPECT_EQ(tags.m_taskQueues, nullptr);
    EXPECT_EQ(tags.m_driverAndOpcBufferSize, fresh.m_driverAndOpcBufferSize);
    EXPECT_EQ(tags.m_ktrEnabled, fresh.m_ktrEnabled);
    EXPECT_EQ(tags.m_previousScreen, fresh.m_previousScreen);
    EXPECT_EQ(tags.m_blinkSlowPeriod, fresh.m_blinkSlowPeriod);
    EXPECT_EQ(tags.m_blinkFastPeriod, fresh.m_blinkFastPeriod);
    EXPECT_EQ(tags.m_clockLastYear, fresh.m_clockLastYear);
    EXPECT_EQ(tags.m_securityContext, nullptr);
    EXPECT_EQ(tags.m_securityCallBack, nullptr);
    EXPECT_EQ(tags.m_translator, nullptr);
    EXPECT_EQ(tags.m_tracer, nullptr);
    EXPECT_EQ(tags.m_tagAccess, nullptr);
}

// Works on the global objects, so it can run after a stop as well as in a process that has started
// nothing.
void expect_fresh_rooms() {
    expect_fresh_tags(TagsRuntime());
    EXPECT_EQ(ScriptRuntime().m_scratchBuffer, nullptr);
    const CAlarmsRuntime& alarms = AlarmsRuntime();
    EXPECT_EQ(alarms.m_alarms.size(), 0);
    EXPECT_EQ(alarms.m_alarms.change_tick, 0u);
    EXPECT_TRUE(alarms.m_externalAlarmQueue.empty());
    EXPECT_TRUE(alarms.m_opcAckQueue.empty());
    EXPECT_EQ(alarms.m_opcAlarmEvents.count(), 0);
    EXPECT_FALSE(alarms.m_watchers.Exists(u"Watcher"));
    EXPECT_EQ(alarms.m_saveAlarmFileRequest.mode, 1);
    EXPECT_TRUE(alarms.m_alarms.groups.empty());
    EXPECT_EQ(alarms.m_alarms.AlwaysUpdateMessage, 0);
    EXPECT_EQ(alarms.m_alarmFormat, 0);
    EXPECT_EQ(alarms.m_alarmFileLifeTime, 0);
    EXPECT_EQ(alarms.m_alarmHistoryConnection, nullptr);
    EXPECT_EQ(alarms.m_eventHistoryConnection, nullptr);
}

// Takes the application object as a parameter and reads it without changing it. Lists its expected
// values directly instead of comparing with a second object.
void expect_fresh_foundation(const CVoxtaneApp& app) {
    EXPECT_TRUE(app.m_folders.product_folder.empty());
    EXPECT_TRUE(app.m_folders.application_file.empty());
    EXPECT_EQ(app.m_folders.target_count, 0);
    EXPECT_TRUE(app.m_startupOptions.root_folder.empty());
    EXPECT_EQ(app.m_startupOptions.company_id, 0);
    EXPECT_EQ(app.m_appName, CVoxtaneApp::default_app_name);
    EXPECT_TRUE(app.m_dateOrder.empty());
    EXPECT_TRUE(app.m_localLogPath.empty());
    EXPECT_EQ(app.m_runtimeLog, nullptr);
    EXPECT_EQ(app.m_developmentLog, nullptr);
    EXPECT_EQ(app.m_translationData, nullptr);
    // The stop has to take this flag back too, since the same process starts again afterwards.
    EXPECT_FALSE(app.m_startupRan);
}

// What start-up leaves in the subsystem objects of the sample product.
void expect_started_rooms() {
    EXPECT_NE(TagsRuntime().m_taskQueues, nullptr);
    EXPECT_EQ(TagsRuntime().m_blinkSlowPeriod, 500);
    EXPECT_NE(TagsRuntime().m_translator, nullptr);
    EXPECT_NE(ScriptRuntime().m_scratchBuffer, nullptr);
    EXPECT_EQ(AlarmsRuntime().m_alarms.groups.size(), 1u);
}

// The inner block ends the first runtime's life before the fresh checks run. The product folder is
// declared outside it, so both starts read the same sample product.
TEST(RuntimeRooms, StopLeavesEveryObjectAsANewProcessHasIt) {
    ProductFolder product;
    {
        test_support::QuietRuntime runtime(product);
        // An ASSERT leaves the test at once, so a failed start does not go on to mark objects that
        // were not filled.
        ASSERT_EQ(runtime.started(), 1);
        expect_started_rooms();
        // The marks come after the started checks, which want to see what start-up alone has left.
        mark_every_room();
    }
    expect_fresh_rooms();
    expect_fresh_foundation(GetVoxtaneApp());

    // This runtime lives to the end of the test, so its own stop follows the last check.
    test_support::QuietRuntime second(product);
    ASSERT_EQ(second.started(), 1);
    expect_started_rooms();
    // The first run left "main.scr" and 7 here. Seeing the empty text and 0 after a full start
    // shows that neither mark came back.
    EXPECT_EQ(TagsRuntime().m_previousScreen, u"");
    EXPECT_EQ(TagsRuntime().m_counts.application_cells, 0);
}

// A process that never starts has the same objects as one that started and stopped.
TEST(RuntimeRooms, LoadedProcessHasFreshObjects) {
    // When the whole program runs in one process, this also checks that the tests before it have
    // left the objects fresh.
    expect_fresh_rooms();
}

} // namespace

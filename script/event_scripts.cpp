// The event-script table, its registration and the firing from the write road.
#include "script/event_scripts.h"

#include "exports/db.h"
#include "exports/mt.h"
#include "foundation/voxtane_app.h"
#include "platform/text.h"
#include "script/event_script_engine.h"
#include "script/internal_compile.h"
#include "script/math_value.h"
#include "script/script_runtime.h"
#include "tags/database_open_seams.h"
#include "tags/tag_write_seams.h"
#include "tags/tags_runtime.h"

#include <algorithm>
#include <array>

namespace {

// Preset in a result before MTExecute runs, and compared afterwards at registration to tell
// whether the condition's value can be used.
constexpr uint16_t good_quality = 192;
// The buffer of a condition's compile and the most tags it is filed under.
constexpr int condition_buffer_size = 8192;
constexpr int condition_max_tags = 64;

std::u16string trimmed(std::u16string_view text) {
    return std::u16string(platform::trim_wide_space(text));
}

// The procedure name as registered: trimmed, then without trailing "(" and ")".
std::u16string procedure_name(const char16_t* procedure) {
    // "OnLevel()" becomes "OnLevel", and "()" becomes empty, which SetGlobalProcedureEventScripts
    // takes as a removal.
    std::u16string name = trimmed(procedure);
    while (!name.empty() && (name.back() == u'(' || name.back() == u')'))
        name.pop_back();
    return name;
}

bool is_tag_item(const CEventScriptsItemPtr& item) {
    return item->on_change != 0;
}

// Counts the procedure calls under way (a nested firing adds one more) and clears the
// item's running flag at the end of its call.
class CProcedureCallScope {
public:
    // Setting the flag here and clearing it in the destructor keeps the two paired even when the
    // call is left by an exception. The scope holds references only, so the item must outlive it;
    // the list held by run_event_scripts sees to that.
    CProcedureCallScope(CEventScriptsItem& item, int& running) : item_(item), running_(running) {
        item_.running = 1;
        ++running_;
    }
    ~CProcedureCallScope() {
        --running_;
        item_.running = 0;
    }
    // A copy would lower the count and clear the flag a second time.
    CProcedureCallScope(const CProcedureCallScope&) = delete;
    CProcedureCallScope& operator=(const CProcedureCallScope&) = delete;

private:
    CEventScriptsItem& item_;
    int& running_;
};

// Writes for a remote client through the TCP server run scripts only for the stations
// "TCP Client" and "RPC Client", or for every station with QXApp on.
bool filtered_remote_write(int task) {
    // True means that the write fires nothing. An empty station, QXApp on or one of the two client
    // names lets the scripts run; for other stations only a task registered as TCPServer is held
    // back.
    const std::u16string& station = TagsRuntime().m_remoteWriter.station;
    if (station.empty() || GetVoxtaneApp().m_startupOptions.qx_app != 0)
        return false;
    if (platform::equal_ignoring_case(station, u"TCP Client") ||
        platform::equal_ignoring_case(station, u"RPC Client"))
        return false;
    return IsTaskRegisteredAs(task, u"TCPServer");
}

// Whether a condition item runs now; stores the condition's new state.
bool condition_fires(CEventScriptsItem& item, int task) {
    CMathValue result;
    std::memset(&result, 0, sizeof result);
    result.quality = good_quality;
    MTExecute(item.condition.data(), &result, 0, 0, task, nullptr);
    const bool truth = MTGetReal(&result) != 0.0;
    // A condition fires on the change to the wanted value, not while it stays there. With
    // run_on_true set and a last state of 0, the values 0, 5, 7, 0, 3 fire at 5 and at 3. From the
    // undetermined state -1 the first wanted value fires too.
    const int wanted = item.run_on_true != 0 ? 1 : 0;
    if (truth != (wanted == 1)) {
        item.last_state = truth ? 1 : 0;
        return false;
    }
    if (item.last_state == wanted)
        return false;
    // Stored before the procedure runs, so a write made by the procedure that evaluates the
    // condition again finds no new change.
    item.last_state = wanted;
    return true;
}

void run_item(CEventScriptsItem& item, const CVar& var) {
    CMathValue name;
    std::memset(&name, 0, sizeof name);
    name.type = 3;
    name.quality = good_quality;
    const bool named = DBGetVarName(&var, name.payload.text, 1025) != 0;
    CMathValue* arguments[1] = {&name};
    // The procedure gets the tag's name as its one argument only when the name was found and the
    // startup option is on; otherwise it is called without arguments.
    const int count =
        named &&
                GetVoxtaneApp().m_startupOptions.enable_tag_name_on_run_global_procedure_on_tag != 0
            ? 1
            : 0;
    // The name is copied: the procedure may change the item (a new registration).
    const std::u16string procedure(item.procedure.GetString());
    CProcedureCallScope call(item, ScriptRuntime().EventScriptRunning);
    // The result is not used. A condition's state is already stored, so after a failed call its
    // procedure runs again only once the condition has left the wanted value and come back.
    RunEventScriptProcedure(procedure, arguments, count);
}

} // namespace

void CEventScriptsTable::file_under(const CVar& var, const CEventScriptsItemPtr& item) {
    // The first script for a reference creates its list here. Duplicates are not checked; the
    // callers do that before filing.
    m_referenceMap[var].push_back(item);
}

void CEventScriptsTable::unfile(const CVar& var, const CEventScriptsItem* item) {
    const auto found = m_referenceMap.find(var);
    if (found == m_referenceMap.end())
        return;
    ItemList& list = found->second;
    std::erase_if(list, [&](const CEventScriptsItemPtr& entry) { return entry.get() == item; });
    if (list.empty())
        m_referenceMap.erase(found);
}

int CEventScriptsTable::AddTagScript(const char16_t* procedure, const char16_t* text,
                                     const CVar& var) {
    if (var.tag == 0 || procedure == nullptr || procedure[0] == 0 || text == nullptr ||
        text[0] == 0)
        return 0;
    const auto found = m_referenceMap.find(var);
    if (found != m_referenceMap.end()) {
        // The list may also hold conditions that use this tag, so the tag script has to be
        // searched for. Replacing only its procedure keeps its place in both the list and the
        // table.
        const auto tag_item = std::find_if(found->second.begin(), found->second.end(), is_tag_item);
        if (tag_item != found->second.end()) {
            (*tag_item)->procedure = procedure;
            return 1;
        }
    }
    auto item = std::make_shared<CEventScriptsItem>();
    item->var = var;
    item->text = text;
    item->procedure = procedure;
    item->on_change = 1;
    item->last_state = -1;
    // Filed before the pointer is moved into m_items; in the opposite order an empty pointer would
    // be filed.
    file_under(var, item);
    m_items.push_back(std::move(item));
    return 1;
}

void CEventScriptsTable::RemoveTagScript(const CVar& var) {
    const auto found = m_referenceMap.find(var);
    if (found == m_referenceMap.end())
        return;
    // Only the tag script goes; conditions filed under the same reference stay.
    const auto tag_item = std::find_if(found->second.begin(), found->second.end(), is_tag_item);
    if (tag_item != found->second.end())
        DeleteItem(tag_item->get());
}

CEventScriptsItem* CEventScriptsTable::FindConditionScript(std::u16string_view text) const {
    // Outer spaces and case do not count, inner spaces do: " tank1 > 5 " finds "Tank1 > 5", but
    // "Tank1>5" is another condition. The returned pointer belongs to the table and lasts only
    // while the item is held.
    const std::u16string_view wanted = platform::trim_wide_space(text);
    for (const CEventScriptsItemPtr& item : m_items) {
        if (item->is_condition() && platform::equal_ignoring_case(
                                        platform::trim_wide_space(item->text.GetString()), wanted))
            return item.get();
    }
    return nullptr;
}

bool CEventScriptsTable::TagHasCondition(const CVar& var, std::u16string_view text) const {
    const auto found = m_referenceMap.find(var);
    if (found == m_referenceMap.end())
        return false;
    const std::u16string_view wanted = platform::trim_wide_space(text);
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const CEventScriptsItemPtr& item) {
                           return item->is_condition() &&
                                  platform::equal_ignoring_case(
                                      platform::trim_wide_space(item->text.GetString()), wanted);
                       });
}

int CEventScriptsTable::AddConditionScript(const uint8_t* compiled, const CVar* tags, int tag_count,
                                           const char16_t* text, int compiled_length,
                                           const char16_t* procedure, int run_on_true, int state) {
    if (compiled == nullptr || tags == nullptr || text == nullptr || procedure == nullptr ||
        tag_count <= 0 || compiled_length <= 0)
        return 0;
    const std::u16string condition = trimmed(text);
    // One text has one item, so registering it for false after true switches the item over instead
    // of adding a second. The compiled block and the filings of the first registration are kept.
    if (CEventScriptsItem* item = FindConditionScript(condition)) {
        item->procedure = procedure;
        item->run_on_true = run_on_true != 0 ? 1 : 0;
        item->last_state = state;
        return 1;
    }
    auto item = std::make_shared<CEventScriptsItem>();
    item->text = condition;
    item->condition.assign(compiled, compiled + compiled_length);
    item->procedure = procedure;
    item->run_on_true = run_on_true != 0 ? 1 : 0;
    for (int i = 0; i < tag_count; ++i) {
        // A tag listed twice is filed once, since the second round finds the item from the first.
        // Otherwise one write would evaluate the condition twice.
        if (!TagHasCondition(tags[i], condition))
            file_under(tags[i], item);
    }
    // The starting point for condition_fires: with state 1 and run_on_true set, a condition that
    // is already true must turn false before it can fire.
    item->last_state = state;
    m_items.push_back(std::move(item));
    return 1;
}

void CEventScriptsTable::RemoveConditionScript(const char16_t* text) {
    if (text == nullptr)
        return;
    if (CEventScriptsItem* item = FindConditionScript(text))
        DeleteItem(item);
}

void CEventScriptsTable::DeleteItem(CEventScriptsItem* item) {
    if (item == nullptr)
        return;
    // A condition can be filed under several references and does not record which, so the whole
    // map is walked.
    for (auto entry = m_referenceMap.begin(); entry != m_referenceMap.end();) {
        std::erase_if(entry->second,
                      [&](const CEventScriptsItemPtr& listed) { return listed.get() == item; });
        // Erasing gives the next entry, which keeps the walk valid; lists left empty are dropped
        // from the map.
        entry = entry->second.empty() ? m_referenceMap.erase(entry) : std::next(entry);
    }
    // Marked while m_items still holds the item, because the erase below may release the last
    // hold. The caller's pointer must not be used afterwards.
    item->removed = true;
    std::erase_if(m_items,
                  [&](const CEventScriptsItemPtr& listed) { return listed.get() == item; });
}

void CEventScriptsTable::Clear() {
    // A firing under way may still hold these items, and the mark is how it learns to skip them.
    for (const CEventScriptsItemPtr& item : m_items)
        item->removed = true;
    m_referenceMap.clear();
    m_items.clear();
}

std::vector<CEventScriptsItemPtr> CEventScriptsTable::ItemsFiledUnder(const CVar& var) const {
    const auto found = m_referenceMap.find(var);
    // Returned as a copy: a reference into the map would dangle once a procedure removed the last
    // script of this tag.
    return found == m_referenceMap.end() ? ItemList() : found->second;
}

// Registers, replaces or removes one script. Kind 0 binds to a tag, 1 to a condition becoming
// true, 2 to one becoming false. An empty name removes, and gives 1 even when nothing was
// registered.
int SetGlobalProcedureEventScripts(int kind, const char16_t* text, const char16_t* procedure) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (kind < 0 || kind > 2 || text == nullptr || text[0] == 0 || procedure == nullptr)
        return 0;
    const std::u16string name = procedure_name(procedure);
    CEventScriptsTable& table = ScriptRuntime().m_eventScripts;

    if (kind == 0) {
        CVar var{};
        // The reference has to resolve for a removal as well, because the table is searched by the
        // element and not by the text.
        if (DBGetVarExt(&var, text, nullptr) == 0)
            return 0;
        if (name.empty()) {
            table.RemoveTagScript(var);
            return 1;
        }
        return table.AddTagScript(name.c_str(), text, var);
    }

    std::vector<uint8_t> block(condition_buffer_size);
    if (CompileInternal(text, block.data(), condition_buffer_size) != 0)
        return 0;
    std::array<CVar, condition_max_tags> tags{};
    int tag_count = 0;
    // A condition without tags is refused, as no write would ever lead to its evaluation.
    if (MTListVarsExt(block.data(), &tag_count, tags.data(), condition_max_tags, nullptr) == 0 ||
        tag_count <= 0)
        return 0;
    // Keeps the loop over the tags in AddConditionScript within the array of 64.
    tag_count = std::min(tag_count, condition_max_tags);
    if (name.empty()) {
        table.RemoveConditionScript(text);
        return 1;
    }
    CMathValue result;
    std::memset(&result, 0, sizeof result);
    result.quality = good_quality;
    // Evaluated once to learn the present state, without running the procedure. For "Tank1 > 5" of
    // kind 1, a Tank1 of 7 gives state 1, so the procedure waits until the tag has dropped to 5 or
    // less and risen again. A result without good quality leaves -1, and the first true value then
    // fires.
    MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    int state = -1;
    if (result.quality == good_quality)
        state = MTGetReal(&result) != 0.0 ? 1 : 0;
    // Only the used part of the large buffer is kept with the item.
    const int length = expression_block_size(block.data(), condition_buffer_size);
    return table.AddConditionScript(block.data(), tags.data(), tag_count, text, length,
                                    name.c_str(), kind == 1 ? 1 : 0, state);
}

namespace {

// The walk over the scripts filed under the reference, out of line so that a write
// while no script is registered pays only the test in RunEventScriptsForTag.
[[gnu::noinline]] void run_event_scripts(const CEventScriptsTable& table, const CVar& var,
                                         int task) {
    if (filtered_remote_write(task))
        return;
    // The walk holds the items it found: what the procedures register or remove meanwhile
    // changes the table, not this list.
    const std::vector<CEventScriptsItemPtr> items = table.ItemsFiledUnder(var);
    for (const CEventScriptsItemPtr& item : items) {
        // Tested before the condition, so a script removed by an earlier procedure of this walk is
        // not even evaluated.
        if (item->removed)
            continue;
        if (item->is_condition()) {
            if (item->condition.empty() || !condition_fires(*item, task))
                continue;
        }
        // A condition was evaluated above even if its procedure is still running, so a change seen
        // during the run is stored but not made up for later. Removal is tested again because the
        // evaluation lies between the two tests.
        if (item->running != 0 || item->removed)
            continue;
        run_item(*item, var);
    }
}

} // namespace

void RunEventScriptsForTag(const CVar& var, int task) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    const CEventScriptsTable& table = ScriptRuntime().m_eventScripts;
    // An empty table ends the write's work here, before the station is checked or a list is
    // copied.
    if (table.GetCount() != 0)
        run_event_scripts(table, var, task);
}

void ClearEventScriptsTable() {
    ScriptRuntime().m_eventScripts.Clear();
}

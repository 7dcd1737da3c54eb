// The OPC alarm event list. Stored records, their six texts and their block are C-heap
// blocks (the layout's contract in exports/al.h), so programs that place a block into a
// stored record and the library that releases it agree on one allocator.
#include "alarms/opc_alarm_event_list.h"

#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace {

// A C-heap copy of the text (null counts as empty); null when memory runs out.
char16_t* copy_text(const char16_t* text) {
    // Null text becomes an allocated empty string, so a null result can only mean that memory ran
    // out. fill_stored_copy relies on this.
    const size_t length = text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
    auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    if (length > 0)
        std::char_traits<char16_t>::copy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Copying and releasing both walk this table. A text field added to the record must be entered
// here, or it is neither copied nor freed.
char16_t* COpcAlarmEvent::*const text_fields[] = {
    &COpcAlarmEvent::identity_text, &COpcAlarmEvent::text_1, &COpcAlarmEvent::text_2,
    &COpcAlarmEvent::text_3,        &COpcAlarmEvent::text_4, &COpcAlarmEvent::text_5};

// Frees the texts and the block but not the record itself. Each pointer is set to null, so a
// second call does no harm.
void release_texts(COpcAlarmEvent& record) {
    for (char16_t* COpcAlarmEvent::*field : text_fields) {
        std::free(record.*field);
        record.*field = nullptr;
    }
    std::free(record.block);
    record.block = nullptr;
}

// Fills `target` (zero-filled or released) with the copy of `source` a stored record
// holds; false when a text cannot be copied (the texts made so far are released).
bool fill_stored_copy(COpcAlarmEvent& target, const COpcAlarmEvent& source) {
    // Built in a zeroed local, so `target` stays untouched until every text is copied, and a
    // release halfway through meets only null for the texts not yet made.
    COpcAlarmEvent copy{};
    for (char16_t* COpcAlarmEvent::*field : text_fields) {
        copy.*field = copy_text(source.*field);
        if (copy.*field == nullptr) {
            release_texts(copy);
            return false;
        }
    }
    copy.word_0 = source.word_0;
    copy.word_1 = source.word_1;
    std::copy(std::begin(source.identity), std::end(source.identity), copy.identity);
    std::copy(std::begin(source.words_a), std::end(source.words_a), copy.words_a);
    std::copy(std::begin(source.words_b), std::end(source.words_b), copy.words_b);
    copy.word_2 = source.word_2;
    std::copy(std::begin(source.words_c), std::end(source.words_c), copy.words_c);
    std::copy(std::begin(source.words_d), std::end(source.words_d), copy.words_d);
    copy.word_3 = source.word_3;
    std::copy(std::begin(source.bytes_e), std::end(source.bytes_e), copy.bytes_e);
    copy.word_4 = source.word_4;
    std::copy(std::begin(source.words_f), std::end(source.words_f), copy.words_f);
    copy.word_5 = source.word_5;
    std::copy(std::begin(source.words_g), std::end(source.words_g), copy.words_g);
    // The source's block is not taken over, since two records would then free it. The three state
    // fields also start afresh, whatever the source holds.
    copy.block = nullptr;
    copy.state_0 = 0;
    copy.state_1 = 0;
    copy.state_2 = 1;
    target = copy;
    return true;
}

bool same_identity(const COpcAlarmEvent& stored, const COpcAlarmEvent& event) {
    if (!std::equal(std::begin(stored.identity), std::end(stored.identity), event.identity))
        return false;
    // A null text compares as empty, matching the empty string that copy_text stores for null.
    const char16_t* text = event.identity_text != nullptr ? event.identity_text : u"";
    return platform::equal_ignoring_case(stored.identity_text, text);
}

} // namespace

void ReleaseOpcAlarmEvent(COpcAlarmEvent* record) {
    if (record == nullptr)
        return;
    release_texts(*record);
    std::free(record);
}

// An event with the identity of a stored record replaces that record's content, keeping its
// position and address; otherwise it is appended. Gives the position, or null when memory for the
// record or its texts runs out.
void* COpcAlarmEventList::add(const COpcAlarmEvent& event) {
    for (auto& [position, stored] : events_) {
        if (!same_identity(*stored, event))
            continue;
        COpcAlarmEvent copy{};
        // The new copy is complete before the old texts go. A failure leaves the stored record as
        // it was, and `event` may even be the stored record itself.
        if (!fill_stored_copy(copy, event))
            return nullptr;
        release_texts(*stored);
        *stored = copy;
        return reinterpret_cast<void*>(position);
    }
    auto* record = static_cast<COpcAlarmEvent*>(std::calloc(1, sizeof(COpcAlarmEvent)));
    if (record == nullptr)
        return nullptr;
    if (!fill_stored_copy(*record, event)) {
        // Only the bare record is left to free: fill_stored_copy has already released the texts it
        // made.
        std::free(record);
        return nullptr;
    }
    try {
        // The counter advances only after the insertion succeeded. Removing or clearing never
        // lowers it, so an old position does not come to mean a later record.
        events_.emplace(last_position_ + 1, record);
    } catch (...) {
        // The list does not hold the record yet, so it would leak if the exception passed without
        // this release.
        ReleaseOpcAlarmEvent(record);
        throw;
    }
    ++last_position_;
    return reinterpret_cast<void*>(last_position_);
}

void COpcAlarmEventList::remove(void* position) {
    const auto found = events_.find(reinterpret_cast<uintptr_t>(position));
    if (found == events_.end())
        return;
    ReleaseOpcAlarmEvent(found->second);
    events_.erase(found);
}

// Searches by address and drops the entry without freeing it: the record now belongs to the
// caller, who ends it with ReleaseOpcAlarmEvent.
bool COpcAlarmEventList::take_out(const COpcAlarmEvent* record) {
    const auto found = std::find_if(events_.begin(), events_.end(),
                                    [record](const auto& entry) { return entry.second == record; });
    if (found == events_.end())
        return false;
    events_.erase(found);
    return true;
}

void COpcAlarmEventList::clear() {
    for (auto& entry : events_)
        ReleaseOpcAlarmEvent(entry.second);
    events_.clear();
}

void* COpcAlarmEventList::head() const {
    return events_.empty() ? nullptr : reinterpret_cast<void*>(events_.begin()->first);
}

// The record stays the list's property. The pointer holds until the entry is removed or cleared,
// but add may replace the texts and block behind it.
COpcAlarmEvent* COpcAlarmEventList::at(void* position) const {
    const auto found = events_.find(reinterpret_cast<uintptr_t>(position));
    return found == events_.end() ? nullptr : found->second;
}

// Looks for the first position above the given one, which need not exist any more. With 1, 2 and 5
// stored, both 2 and 3 lead to 5, so a walk can go on after its current record was removed.
void* COpcAlarmEventList::next(void* position) const {
    const auto found = events_.upper_bound(reinterpret_cast<uintptr_t>(position));
    return found == events_.end() ? nullptr : reinterpret_cast<void*>(found->first);
}

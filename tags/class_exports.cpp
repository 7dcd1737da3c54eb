// The DBClass exports: the class catalogue of the open tag database by class and member
// number, and its edits in memory, each adding 1 to the database version. Each takes
// RuntimeLock and does nothing (result 0) while the database is closed.
#include "exports/db.h"

#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/tags_runtime.h"

#include <algorithm>

namespace {

// Call it with RuntimeLock held. Null stands both for a closed database and for one without a
// catalogue, so the exports need a single test.
CClassList* open_catalogue() {
    CVoxDatabase* database = TagsRuntime().m_database.get();
    return database != nullptr ? database->Classes() : nullptr;
}

// No size comes with `out`: the caller's buffer must hold the text and its closing zero, 6
// characters for "Motor".
void copy_out(std::u16string_view text, char16_t* out) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
}

// Uses the database without a null test, so it may run only after open_catalogue has given a
// catalogue under the same lock.
void bump_version() {
    TagsRuntime().m_database->Version() += 1;
}

// Class k and member m of the open catalogue, both in range; null otherwise.
const CClassInfo* class_with_member(int number, int member) {
    CClassList* classes = open_catalogue();
    const CClassInfo* info = classes != nullptr ? classes->Class(number) : nullptr;
    // Member 0, the empty entry, is refused here although CClassList::MemberType accepts it.
    return info != nullptr && member >= 1 && member <= info->member_count ? info : nullptr;
}

// Result 1 and the version step depend only on an open catalogue. A null name, or one that trims
// to nothing, adds no class and leaves *number unchanged.
int insert_class(const char16_t* export_name, const char16_t* name, int* number, bool base) {
    return run_locked(export_name, 0, [&] {
        CClassList* classes = open_catalogue();
        if (classes == nullptr)
            return 0;
        int inserted = 0;
        // The order of the tests matters: Insert does its work inside the condition and `number`
        // is tested after it, so a caller who passes null for the number still gets the class.
        if (name != nullptr &&
            classes->Insert(std::u16string_view(name, platform::wide_length(name)), inserted,
                            base) != 0 &&
            number != nullptr)
            *number = inserted;
        bump_version();
        return 1;
    });
}

} // namespace

extern "C" {

// While the database is closed *count is left as it was; DBClassGetMemberCount, by contrast, sets
// its count to 0 first.
VX_EXPORT void DBClassGetCount(int* count) {
    run_locked_void(u"DBClassGetCount", [&] {
        CClassList* classes = open_catalogue();
        if (classes != nullptr && count != nullptr)
            *count = classes->class_count;
    });
}

VX_EXPORT void DBClassGetName(int number, char16_t* name) {
    run_locked_void(u"DBClassGetName", [&] {
        if (name == nullptr)
            return;
        // Emptied before the lookup, so a closed database or an unknown class reads as an empty
        // name.
        name[0] = 0;
        CClassList* classes = open_catalogue();
        // Class serves as the range check here; class_names uses the same numbers.
        if (classes != nullptr && classes->Class(number) != nullptr)
            copy_out(classes->class_names[number], name);
    });
}

VX_EXPORT int DBClassFindName(const char16_t* name, int* number) {
    return run_locked(u"DBClassFindName", 0, [&] {
        // FindClass leaves the number alone on a miss, so this 0 is what the caller then sees.
        if (number != nullptr)
            *number = 0;
        CClassList* classes = open_catalogue();
        if (classes == nullptr || name == nullptr || number == nullptr)
            return 0;
        return classes->FindClass(std::u16string_view(name, platform::wide_length(name)), *number)
                   ? 1
                   : 0;
    });
}

// An unknown class answers 0, the same as a class that is not internal.
VX_EXPORT int DBClassIsInternal(int number) {
    return run_locked(u"DBClassIsInternal", 0, [&] {
        CClassList* classes = open_catalogue();
        const CClassInfo* info = classes != nullptr ? classes->Class(number) : nullptr;
        return info != nullptr ? info->internal : 0;
    });
}

VX_EXPORT int DBClassIsBase(int number) {
    return run_locked(u"DBClassIsBase", 0, [&] {
        CClassList* classes = open_catalogue();
        const CClassInfo* info = classes != nullptr ? classes->Class(number) : nullptr;
        return info != nullptr ? info->base : 0;
    });
}

VX_EXPORT void DBClassGetMemberCount(int number, int* count) {
    run_locked_void(u"DBClassGetMemberCount", [&] {
        if (count == nullptr)
            return;
        *count = 0;
        CClassList* classes = open_catalogue();
        // No range test is needed, as MemberCount itself answers 0 for an unknown class.
        if (classes != nullptr)
            *count = classes->MemberCount(number);
    });
}

VX_EXPORT void DBClassGetMemberName(int number, int member, char16_t* name) {
    run_locked_void(u"DBClassGetMemberName", [&] {
        if (name == nullptr)
            return;
        name[0] = 0;
        if (const CClassInfo* info = class_with_member(number, member))
            copy_out(info->member_names[member], name);
    });
}

VX_EXPORT void DBClassGetMemberType(int number, int member, int* type) {
    run_locked_void(u"DBClassGetMemberType", [&] {
        if (type == nullptr)
            return;
        *type = 1;
        // Going through class_with_member makes member 0 answer the default 1, not its stored type
        // 0.
        if (const CClassInfo* info = class_with_member(number, member))
            *type = info->member_types[member];
    });
}

VX_EXPORT void DBClassGetMemberDescription(int number, int member, char16_t* description) {
    run_locked_void(u"DBClassGetMemberDescription", [&] {
        if (description == nullptr)
            return;
        description[0] = 0;
        const CClassInfo* info = class_with_member(number, member);
        // class_with_member vouches only for member_count, so the descriptions are checked against
        // their own size as well.
        if (info != nullptr && static_cast<size_t>(member) < info->member_descriptions.size())
            copy_out(info->member_descriptions[member], description);
    });
}

VX_EXPORT int DBClassInsert(const char16_t* name, int* number) {
    return insert_class(u"DBClassInsert", name, number, false);
}

// Differs from DBClassInsert only in the flag: DBClassIsBase answers 1 for the new class.
VX_EXPORT int DBBaseClassInsert(const char16_t* name, int* number) {
    return insert_class(u"DBBaseClassInsert", name, number, true);
}

VX_EXPORT void DBClassDelete(int number) {
    run_locked_void(u"DBClassDelete", [&] {
        CClassList* classes = open_catalogue();
        // Tested before the edit, so an unknown number leaves the database version alone.
        if (classes == nullptr || classes->Class(number) == nullptr)
            return;
        // Higher class numbers move down by one, so numbers a caller has kept must be looked up
        // again.
        classes->Delete(number);
        bump_version();
    });
}

VX_EXPORT void DBClassDeleteMember(int number, int member) {
    run_locked_void(u"DBClassDeleteMember", [&] {
        CClassList* classes = open_catalogue();
        // Also covers a closed database, so `classes` is not null below. The pointer returned is
        // const, which is why the class is fetched again for the edit.
        if (class_with_member(number, member) == nullptr)
            return;
        bump_version();
        classes->Class(number)->DeleteMember(member);
    });
}

// Changes nothing, as the edits live only in the catalogue in memory.
VX_EXPORT void DBClassSave(void) {
    run_locked_void(u"DBClassSave", [] {});
}

} // extern "C"

// The DB exports of the tag database object: opening and closing, numbering, and the
// questions by tag number and by name. Each takes RuntimeLock (but DBGetTagBlock, which
// calls the others) and answers as closed while no database is open.
#include "exports/db.h"
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/database_open.h"
#include "tags/tags_runtime.h"

#include <algorithm>

namespace {

// The open database, or null.
CVoxDatabase* open_database() {
    // Use the pointer only while RuntimeLock is held, since DBClose works under that same lock.
    return TagsRuntime().m_database.get();
}

// The exports receive no buffer size, so the caller must provide room for the text and its closing
// zero.
void copy_out(std::u16string_view text, char16_t* out) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
}

// A view into the caller's own text, not a copy. The text must not be null; the exports test that
// first.
std::u16string_view text_of(const char16_t* text) {
    return std::u16string_view(text, platform::wide_length(text));
}

// Tags before the application's: internal, soft-PLC and base-project.
int tags_before_application(const CTagDatabaseCounts& counts) {
    // Application tags come last in the numbering. With 100 internal, 20 soft-PLC and 30
    // base-project tags the result is 150, and the first application tag is 151.
    return counts.internal + counts.soft_plc + counts.base_project;
}

// A tag without a header has size 0.
int array_size_of(CVoxDatabase& database, int tag) {
    TAGBASE* header = database.Header(tag);
    return header != nullptr ? header->ArraySize() : 0;
}

// The type answer: the declared type of an indirect tag, else the tag's own.
int tag_type_of(CVoxDatabase& database, TAGBASE& header, char16_t* class_name) {
    // Stays 0 for a tag that is not of a class, which selects the plain type below.
    int class_number = 0;
    int type = header.Type();
    if (header.IsIndirect()) {
        const uint32_t declared =
            (header.flags & TAGBASE::declared_type_mask) >> TAGBASE::declared_type_shift;
        // The value 7 sends the answer to declared_class. Of other values only the two low bits
        // count, so the declared type is 0 to 3.
        if (declared == 7)
            class_number = header.declared_class;
        else
            type = static_cast<int>(declared & 0x3);
    } else if (header.IsClass()) {
        class_number = header.class_number;
    }
    // Also taken when the declared value is 7 but declared_class is 0; the answer is then the
    // tag's own type.
    if (class_number == 0)
        return type;
    // A class missing from the catalogue leaves class_name as the caller set it, and the type
    // still carries the class number.
    if (class_name != nullptr && database.Classes() != nullptr &&
        database.Classes()->Class(class_number) != nullptr)
        copy_out(database.Classes()->class_names[class_number], class_name);
    // Puts classes above the declared types 0 to 3: class 1 answers 4, class 2 answers 5.
    return class_number + 3;
}

} // namespace

extern "C" {

VX_EXPORT int DBOpen(void) {
    return run_locked(u"DBOpen", 0, [] { return OpenTagDatabase(TagsRuntime()); });
}

VX_EXPORT void DBClose(int flag) {
    run_locked_void(u"DBClose", [&] { CloseTagDatabase(TagsRuntime(), flag); });
}

VX_EXPORT int DBGetTagListCounts(int* records, int* ignored_lines) {
    return run_locked(u"DBGetTagListCounts", 0, [&] {
        CVoxDatabase* database = open_database();
        const CTagDatabaseCounts* counts = database != nullptr ? &database->Counts() : nullptr;
        // Both outputs are optional and are set to 0 while the database is closed, so only the
        // result tells a closed database from an empty list.
        if (records != nullptr)
            *records = counts != nullptr ? counts->tag_list_records : 0;
        if (ignored_lines != nullptr)
            *ignored_lines = counts != nullptr ? counts->tag_list_ignored_lines : 0;
        return counts != nullptr ? 1 : 0;
    });
}

VX_EXPORT int DBGetNTag(int n, int* tag) {
    return run_locked(u"DBGetNTag", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag == nullptr)
            return 0;
        // n counts from 1 within the application tags: with 150 tags before them, n = 1 gives tag
        // 151. A number above the total gives tag 0 and result 0.
        const int number = n + tags_before_application(database->Counts());
        *tag = number > database->total() ? 0 : number;
        return number > database->total() ? 0 : 1;
    });
}

VX_EXPORT int DBBaseGetNTag(int n, int* tag) {
    return run_locked(u"DBBaseGetNTag", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag == nullptr)
            return 0;
        const CTagDatabaseCounts& counts = database->Counts();
        // Base-project tags follow the internal and soft-PLC ones: with 100 and 20 of those, n = 1
        // gives tag 121.
        const int number = n + counts.internal + counts.soft_plc;
        // The application tags at the end are left out of the range. With 200 tags in all, 50 of
        // them the application's, 150 is the last base-project tag and n = 31 is beyond it.
        const bool beyond = number > database->total() - counts.application;
        *tag = beyond ? 0 : number;
        return beyond ? 0 : 1;
    });
}

VX_EXPORT int VXGetAppTagsFirstIndex(void) {
    return run_locked(u"VXGetAppTagsFirstIndex", 1, [] {
        CVoxDatabase* database = open_database();
        // A database without application tags answers one past its last tag, so compare the index
        // with the total before using it.
        return database != nullptr ? tags_before_application(database->Counts()) + 1 : 1;
    });
}

VX_EXPORT int DBIsIndirect(int tag) {
    return run_locked(u"DBIsIndirect", 0, [&] {
        CVoxDatabase* database = open_database();
        TAGBASE* header = database != nullptr ? database->Header(tag) : nullptr;
        return header != nullptr && header->IsIndirect() ? 1 : 0;
    });
}

// Result 1 means that the question could be asked; a tag without a header gives size 0 with result
// 1.
VX_EXPORT int DBGetTagSize(int tag, int* size) {
    return run_locked(u"DBGetTagSize", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag <= 0 || size == nullptr)
            return 0;
        *size = array_size_of(*database, tag);
        return 1;
    });
}

VX_EXPORT int DBVerifyTagSize(int tag, int index) {
    return run_locked(u"DBVerifyTagSize", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag <= 0)
            return 0;
        // The size itself is a valid index: a tag of size 10 accepts 10 and refuses 11.
        return array_size_of(*database, tag) >= index ? 1 : 0;
    });
}

VX_EXPORT int DBGetTagName(int tag, char16_t* name) {
    return run_locked(u"DBGetTagName", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag <= 0 || name == nullptr)
            return 0;
        copy_out(database->GetTagName(tag), name);
        return 1;
    });
}

VX_EXPORT int DBGetTagDesc(int tag, char16_t* description) {
    return run_locked(u"DBGetTagDesc", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag <= 0 || description == nullptr)
            return 0;
        copy_out(database->GetDescription(tag), description);
        return 1;
    });
}

VX_EXPORT int DBGetTagType(int tag, int* type, char16_t* class_name) {
    return run_locked(u"DBGetTagType", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || tag <= 0 || type == nullptr)
            return 0;
        *type = 1;
        // Emptied here because tag_type_of writes a name only for a class it finds in the
        // catalogue.
        if (class_name != nullptr)
            class_name[0] = 0;
        // A number above the total is answered with type 1 and result 1, while a tag within the
        // total that has no header gives result 0.
        if (tag > database->total())
            return 1;
        TAGBASE* header = database->Header(tag);
        if (header == nullptr)
            return 0;
        *type = tag_type_of(*database, *header, class_name);
        return 1;
    });
}

// Fills one row of the arrays for each tag from `first` on. Each array needs `count` entries, and
// the text arrays must point to buffers large enough for what the called exports copy. The lock is
// taken anew by each of those calls.
VX_EXPORT void DBGetTagBlock(int first, int count, char16_t** names, int* sizes, int* types,
                             char16_t** class_names, char16_t** texts, int* values, int* found) {
    run_guarded(u"DBGetTagBlock", 0, [&] {
        if (found != nullptr)
            *found = 0;
        // Only `found` may be null. It is set to 0 before this test, so a refused call reports no
        // rows.
        if (names == nullptr || sizes == nullptr || types == nullptr || class_names == nullptr ||
            texts == nullptr || values == nullptr)
            return 0;
        for (int index = 0; index < count; ++index) {
            const int tag = first + index;
            // The text and value of a row are only cleared here; the calls below fill its name,
            // type, class name and size.
            texts[index][0] = 0;
            values[index] = 0;
            // Rows past the last tag are marked with type -1 and do not end the loop. With 150
            // tags, first 149 and count 4, two rows are filled, two are marked and *found is 2.
            if (tag > VXGetTotalCount()) {
                names[index][0] = 0;
                class_names[index][0] = 0;
                types[index] = -1;
                sizes[index] = 0;
                continue;
            }
            // The results of the three calls are not tested: a row counts as found because its
            // number is within the total.
            DBGetTagName(tag, names[index]);
            DBGetTagType(tag, &types[index], class_names[index]);
            DBGetTagSize(tag, &sizes[index]);
            if (found != nullptr)
                ++*found;
        }
        return 0;
    });
}

VX_EXPORT int DBAddressTag(const char16_t* name, int* tag) {
    return run_locked(u"DBAddressTag", 0, [&] {
        // Cleared before the other tests, so a closed database or a null name also leaves 0 in
        // *tag.
        if (tag != nullptr)
            *tag = 0;
        CVoxDatabase* database = open_database();
        if (database == nullptr || name == nullptr || tag == nullptr)
            return 0;
        *tag = database->FindTag(text_of(name));
        return *tag != 0 ? 1 : 0;
    });
}

// The tag number is not checked here but goes to FindMember as it is. Any non-zero `declared`
// counts as true.
VX_EXPORT int DBAddressMember(int tag, const char16_t* member, int* number, int declared) {
    return run_locked(u"DBAddressMember", 0, [&] {
        if (number != nullptr)
            *number = 0;
        CVoxDatabase* database = open_database();
        if (database == nullptr || member == nullptr || number == nullptr)
            return 0;
        *number = database->FindMember(tag, text_of(member), declared != 0);
        return *number != 0 ? 1 : 0;
    });
}

VX_EXPORT int DBIsMemberValid(int tag, const char16_t* member, int /*unused1*/, int /*unused2*/) {
    return run_locked(u"DBIsMemberValid", 0, [&] {
        if (tag <= 0 || member == nullptr)
            return 0;
        int number = 0;
        // Runs while this export holds RuntimeLock and takes it again, so the lock must allow a
        // second entry by the same thread.
        return DBAddressMember(tag, member, &number, 0);
    });
}

VX_EXPORT int DBAddressField(const char16_t* field, int* code) {
    return run_locked(u"DBAddressField", 0, [&] {
        CVoxDatabase* database = open_database();
        if (database == nullptr || field == nullptr || code == nullptr)
            return 0;
        const int found = database->FindField(text_of(field));
        // An unknown field leaves *code unchanged, whereas DBAddressTag and DBAddressMember set
        // their output to 0 on a miss.
        if (found == 0)
            return 0;
        *code = found;
        return 1;
    });
}

VX_EXPORT int DBLoadVersion(void) {
    return run_locked(u"DBLoadVersion", 0, [] {
        CVoxDatabase* database = open_database();
        if (database == nullptr)
            return 0;
        // The result of 1 says only that a database was open; nothing is taken back from
        // LoadVersion.
        database->LoadVersion();
        return 1;
    });
}

VX_EXPORT int DBVersion(void) {
    return 0;
}

} // extern "C"

// CHvValue: the typed value of a row of the SQL client library, its text on the C heap.
#include "platform/sql_client_api.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Joins the two halves so IsEqual can compare one 64-bit number: high 1 and low 0 give 4294967296.
uint64_t file_time_count(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

// Leaves the type and the value bytes alone, so each caller sets those itself. Freeing a null
// pointer does nothing, so a value without a buffer may come here too.
void CHvValue::free_text() {
    std::free(text_);
    text_ = nullptr;
    length_ = 0;
}

void CHvValue::Reset() {
    free_text();
    std::memset(value_, 0, sizeof value_);
    type_ = hvdb_empty;
}

void CHvValue::SetBool(int flag) {
    free_text();
    // Every nonzero flag is stored as 1, so values made with SetBool(5) and SetBool(1) compare
    // equal in IsEqual.
    const int32_t value = flag != 0 ? 1 : 0;
    std::memcpy(value_, &value, sizeof value);
    type_ = hvdb_boolean;
}

void CHvValue::SetInt(int32_t value) {
    free_text();
    // Writes only the first four value bytes. The other four keep what was there, for example half
    // of an earlier double, so GetDouble means nothing on an integer.
    std::memcpy(value_, &value, sizeof value);
    type_ = hvdb_integer;
}

void CHvValue::SetDouble(double value) {
    free_text();
    std::memcpy(value_, &value, sizeof value);
    type_ = hvdb_double;
}

void CHvValue::SetFileTime(FILETIME time) {
    free_text();
    std::memcpy(value_, &time, sizeof time);
    type_ = hvdb_time_stamp;
}

void CHvValue::SetText(const char16_t* text) {
    type_ = hvdb_text;
    if (text == nullptr || text[0] == 0) {
        free_text();
        return;
    }
    int32_t wanted = 0;
    // Stops at the limit without looking further: a text of 70000 characters gives 65536 here.
    while (wanted < max_text_length && text[wanted] != 0)
        ++wanted;
    // One character more than the text, for the closing zero: 65536 characters need 131074 bytes.
    const size_t bytes = (static_cast<size_t>(wanted) + 1) * sizeof(char16_t);
    if (text_ != nullptr) {
        if (void* grown = std::realloc(text_, bytes)) {
            text_ = static_cast<char16_t*>(grown);
            length_ = wanted;
        }
    } else {
        text_ =
            static_cast<char16_t*>(std::calloc(static_cast<size_t>(wanted) + 1, sizeof(char16_t)));
        length_ = text_ != nullptr ? wanted : 0;
    }
    if (text_ == nullptr)
        return;
    // The source may be this value's own text: move, not copy.
    std::memmove(text_, text, static_cast<size_t>(length_) * sizeof(char16_t));
    text_[length_] = 0;
}

// Goes through the setters, so this value gets a text buffer of its own and shares none with the
// other. The copy constructor calls it on a value whose members already hold their defaults.
void CHvValue::Assign(const CHvValue& other) {
    if (this == &other)
        return;
    switch (other.type_) {
    case hvdb_boolean:
        SetBool(other.GetInt());
        break;
    case hvdb_integer:
        SetInt(other.GetInt());
        break;
    case hvdb_double:
        SetDouble(other.GetDouble());
        break;
    case hvdb_text:
        SetText(other.text_ != nullptr ? other.text_ : u"");
        break;
    case hvdb_time_stamp:
        SetFileTime(other.GetFileTime());
        break;
    default:
        Reset();
        break;
    }
}

// Reads the bytes without looking at the type, unlike GetFileTime and GetText, so the caller
// checks Type() first.
int32_t CHvValue::GetInt() const {
    int32_t value = 0;
    std::memcpy(&value, value_, sizeof value);
    return value;
}

double CHvValue::GetDouble() const {
    double value = 0;
    std::memcpy(&value, value_, sizeof value);
    return value;
}

FILETIME CHvValue::GetFileTime() const {
    FILETIME time{0, 0};
    if (type_ == hvdb_time_stamp)
        std::memcpy(&time, value_, sizeof time);
    return time;
}

// The pointer stays the value's property and is good only until the value is next changed or
// destroyed.
const char16_t* CHvValue::GetText() const {
    return type_ == hvdb_text && text_ != nullptr ? text_ : u"";
}

bool CHvValue::IsEqual(const CHvValue& other) const {
    // The type counts as part of the value: boolean 1 and integer 1 differ.
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case hvdb_boolean:
    case hvdb_integer:
        return GetInt() == other.GetInt();
    case hvdb_double:
        return GetDouble() == other.GetDouble();
    case hvdb_text:
        // With a buffer missing on either side, the pointers are equal only when both are null.
        if (text_ == nullptr || other.text_ == nullptr)
            return text_ == other.text_;
        return length_ == other.length_ &&
               std::char_traits<char16_t>::compare(text_, other.text_,
                                                   static_cast<size_t>(length_)) == 0;
    case hvdb_time_stamp:
        return file_time_count(GetFileTime()) == file_time_count(other.GetFileTime());
    case hvdb_empty:
        return true;
    // A value of an unknown type does not even equal itself.
    default:
        return false;
    }
}

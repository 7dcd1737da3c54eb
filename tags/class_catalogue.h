// CClassList and CClassInfo: the catalogue of the tag classes, loaded from "class.lst",
// "classi.lst" and "basclass.lst" whenever the tag database is loaded, edited in memory
// by the DBClass exports and never written back. Classes and members count from 1;
// member 0 of every class is an empty entry of type 0.
//
//   CClassList classes;
//   classes.Load({{path, CClassListFile::Origin::application}});
//   int number = 0; classes.FindClass(u"Motor", number);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CClassInfo {
public:
    CClassInfo() = default;
    CClassInfo(const CClassInfo&) = delete;
    CClassInfo& operator=(const CClassInfo&) = delete;
    virtual ~CClassInfo() = default;

    // Appends a member with the next number (the sorted index is not rebuilt).
    void AppendMember(std::u16string_view name, int type, std::u16string_view description);
    // Removes member m (1..count); the members above move down; the index is rebuilt.
    void DeleteMember(int member);
    // Empties the members.
    void Clear();
    void BuildMemberIndex();
    // The member number of the name (case-insensitive), 0 when the class has none such.
    int FindMember(std::u16string_view name) const;

    int member_count = 0;
    std::vector<std::u16string> member_names{u""};
    std::vector<uint16_t> member_types{0};
    std::vector<std::u16string> member_descriptions{u""};
    int internal = 0;
    int base = 0;
    std::vector<std::u16string> sorted_member_names;
    std::vector<uint16_t> member_numbers;
};

// One class list file and the flag its classes get.
struct CClassListFile {
    enum class Origin { application, internal, base };
    std::u16string path;
    Origin origin = Origin::application;
};

class CClassList {
public:
    // Longest class name that Insert keeps, and longest member description of a list.
    static constexpr size_t max_inserted_name_length = 249;
    static constexpr int max_description_length = 128;

    CClassList() = default;
    CClassList(const CClassList&) = delete;
    CClassList& operator=(const CClassList&) = delete;
    virtual ~CClassList() = default;

    // Reads the files in order (later files append classes with the next numbers); a
    // missing file adds nothing. Rebuilds every index at the end.
    void Load(const std::vector<CClassListFile>& files);
    // Adds an empty class; 1 and its number in `number`, or 0 (number unchanged) when the
    // trimmed name is empty.
    int Insert(std::u16string_view name, int& number, bool base);
    // Removes class k; the classes above move down by one number.
    void Delete(int number);
    // The class number of the name (case-insensitive), false when none.
    bool FindClass(std::u16string_view name, int& number) const;

    // Class k, or null outside 1..count.
    const CClassInfo* Class(int number) const;
    CClassInfo* Class(int number);
    // Members of class k (0 outside), and the base type of member m of class k (member 0
    // is of type 0; 1 when the class or member does not exist).
    int MemberCount(int number) const;
    int MemberType(int number, int member) const;
    void BuildClassIndex();

    int class_count = 0;
    std::vector<std::u16string> class_names{u""};
    std::vector<std::unique_ptr<CClassInfo>> classes = make_first_slot();
    std::vector<std::u16string> sorted_class_names;
    std::vector<uint16_t> class_numbers;

private:
    static std::vector<std::unique_ptr<CClassInfo>> make_first_slot() {
        std::vector<std::unique_ptr<CClassInfo>> slots;
        slots.emplace_back();
        return slots;
    }
    void load_file(const CClassListFile& file);
    void append_class(std::u16string_view name, CClassListFile::Origin origin);
};

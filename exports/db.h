// The DB family: the tag database, its tags by number and by name, and the class
// catalogue. Every export takes RuntimeLock and answers 0, false or an empty text while
// the database is closed. Tag, class and member numbers count from 1; text outputs must
// hold the longest name or description.
//
//   int tag = 0;
//   if (DBOpen() && DBAddressTag(u"Tank1", &tag)) { ... DBClose(1); }
#ifndef VOXTANE_EXPORTS_DB_H
#define VOXTANE_EXPORTS_DB_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Opening (reference-counted) and closing. DBClose(1) closes at the last reference,
// DBClose(0) at once.
VX_EXPORT int DBOpen(void);
VX_EXPORT void DBClose(int flag);
// What the load of the open database read from its tag lists: the attribute records
// taken, and the lines skipped or ignored (each traced with its file, line number and
// reason). 1, or 0 with both outputs 0 while the database is closed; a null output is
// left out.
VX_EXPORT int DBGetTagListCounts(int* records, int* ignored_lines);

// Numbering: internal, soft-PLC, base-project, then application tags.
VX_EXPORT int DBGetNTag(int n, int* tag);
VX_EXPORT int DBBaseGetNTag(int n, int* tag);
VX_EXPORT int VXGetAppTagsFirstIndex(void);

// Questions by tag number.
VX_EXPORT int DBIsIndirect(int tag);
VX_EXPORT int DBGetTagSize(int tag, int* size);
VX_EXPORT int DBVerifyTagSize(int tag, int index);
VX_EXPORT int DBGetTagName(int tag, char16_t* name);
VX_EXPORT int DBGetTagDesc(int tag, char16_t* description);
// Type 0..3 for a base type, class number + 3 for a class (with its name copied when
// class_name is not null); an indirect tag answers its declared type.
VX_EXPORT int DBGetTagType(int tag, int* type, char16_t* class_name);
// Name, size, type and class name of `count` tags from `first`; the text and int outputs
// are set to "" and 0; `found` counts the tags that exist.
VX_EXPORT void DBGetTagBlock(int first, int count, char16_t** names, int* sizes, int* types,
                             char16_t** class_names, char16_t** texts, int* values, int* found);

// Questions by name (case-insensitive; names are used as given, without trimming).
VX_EXPORT int DBAddressTag(const char16_t* name, int* tag);
VX_EXPORT int DBAddressMember(int tag, const char16_t* member, int* number, int declared);
VX_EXPORT int DBIsMemberValid(int tag, const char16_t* member, int unused1, int unused2);
VX_EXPORT int DBAddressField(const char16_t* field, int* code);

// The version stamp of "dbversio.bin": read again, and the fixed answer 0.
VX_EXPORT int DBLoadVersion(void);
VX_EXPORT int DBVersion(void);

// The class catalogue. Edits change only memory and add 1 to the database version.
VX_EXPORT void DBClassGetCount(int* count);
VX_EXPORT void DBClassGetName(int number, char16_t* name);
VX_EXPORT int DBClassFindName(const char16_t* name, int* number);
VX_EXPORT int DBClassIsInternal(int number);
VX_EXPORT int DBClassIsBase(int number);
VX_EXPORT void DBClassGetMemberCount(int number, int* count);
VX_EXPORT void DBClassGetMemberName(int number, int member, char16_t* name);
VX_EXPORT void DBClassGetMemberType(int number, int member, int* type);
VX_EXPORT void DBClassGetMemberDescription(int number, int member, char16_t* description);
VX_EXPORT int DBClassInsert(const char16_t* name, int* number);
VX_EXPORT int DBBaseClassInsert(const char16_t* name, int* number);
VX_EXPORT void DBClassDelete(int number);
VX_EXPORT void DBClassDeleteMember(int number, int member);
VX_EXPORT void DBClassSave(void);

// Tag references (CVar) and their text form "@name[index + offset].member->Field".
// Every text output of the split holds 256 characters; every output but the name may be
// null. DBGetVarExt applies the mnemonics of the screen when one is given and leaves tag
// 0 in the reference when it answers 0. DBGetVarName writes at most `length` characters,
// the terminator included.
VX_EXPORT int DBSplitVarExt(const char16_t* text, char16_t* name, char16_t* prefix, int* indirect,
                            char16_t* index_text, int* index, int* offset, char16_t* index_prefix,
                            char16_t* member, char16_t* field);
VX_EXPORT int DBSplitVar(const char16_t* text, char16_t* name, int* indirect, char16_t* index_text,
                         int* index, int* offset, char16_t* member, char16_t* field);
VX_EXPORT int DBGetVarExt(CVar* var, const char16_t* text, const char16_t* screen);
VX_EXPORT int DBGetVar(CVar* var, const char16_t* text);
VX_EXPORT int DBGetVar2(CVar* var, const char16_t* text, int unused1, int unused2, int unused3,
                        int unused4, int unused5);
VX_EXPORT void DBGetVarBlock(CVar* vars, int count, const char16_t** texts);
VX_EXPORT int DBGetVarName(const CVar* var, char16_t* text, int length);
VX_EXPORT void DBGetVarNameBlock(const CVar* vars, int count, char16_t** texts, int length);
// Rebases the reference on the tag of a mnemonic's reference.
VX_EXPORT void DBReplaceVarFromAnotherVar(CVar* var, const CVar* mnemonic, int force_index);

// The used mark of an element (not for internal tags), the restart-communication flag
// (always 0), the communication reference (`url` holds 1025 characters) and the part of
// a tag's name before its first "." (`prefix` holds 256 characters).
VX_EXPORT int DBIsTagUsed(const char16_t* name);
VX_EXPORT int DBSetVarUsed(const CVar* var, int used);
VX_EXPORT int DBGetVarUsed(const CVar* var);
VX_EXPORT int DBGetRestartComm(void);
VX_EXPORT int DBGetVarCommUrl(const CVar* var, char16_t* url);
VX_EXPORT int DBTagIntegrationGetTagPrefix(int tag, char16_t* prefix);

// The KTR item table of "ktrdb.txt" (when [KTRDatabase] Enabled is set and the database
// is open; otherwise every question answers 0). Entry numbers count from 0 in the order
// of tag names. A name is copied as at most `length` characters and a terminator, so a
// buffer holds length + 1 characters. The exports that would change the table do
// nothing and answer 0.
VX_EXPORT int DBKTREnabled(void);
VX_EXPORT int DBKTRGetTotalCount(void);
VX_EXPORT int DBKTRGetTagName(int number, char16_t* name, int length);
VX_EXPORT int DBKTRGetTagNameEx(int number, char16_t* name, int length, int* tag);
VX_EXPORT int DBKTRGetItemName(int number, char16_t* item, int item_length, char16_t* third_text,
                               int third_length);
VX_EXPORT int DBKTRIsTagNameFromKTR(const char16_t* name);
VX_EXPORT int DBKTRIsVarFromKTR(int tag);
// Names that are empty or begin with "_" answer 0 and are not counted.
VX_EXPORT void DBKTRIsTagNameFromKTRBlock(const char16_t** names, int count, int* results,
                                          int* counted);
VX_EXPORT int DBKTRAddItem(const char16_t* tag_name, const char16_t* item_name,
                           const char16_t* third_text, const char16_t* fourth_text,
                           int first_number, int second_number);
VX_EXPORT int DBKTRRemoveItemByTagName(const char16_t* tag_name, void* unused1, void* unused2,
                                       void* unused3);
VX_EXPORT int DBKTRRemoveItemByItemName(const char16_t* item_name, void* unused1, void* unused2,
                                        void* unused3, void* unused4);
VX_EXPORT void DBKTRRemoveItemInOPCWorksheets(void* unused1, void* unused2);
VX_EXPORT void DBKTRSaveAllOPCWorksheets(void* unused);
VX_EXPORT void DBKTRAddItemInOPCWorksheets(void* unused);

#ifdef __cplusplus
}
#endif

#endif

// CLogDebug: one of the two trace log objects of the application object (the runtime's
// and the development environment's). Each keeps the most recent trace lines for a log
// window, while a host has collection switched on, and the levels of the 14 debug-log
// categories that decide which optional traces are produced. The levels live in the
// application file: [Logwin] <category>=<level>, and for the OPC categories 11-13 also
// [<category>] <sub-entry>=<level>.
//
//   if (app.m_runtimeLog && app.m_runtimeLog->GetLevel(-1, LogCategory::Security) > 0) ...
//   app.m_runtimeLog->AddLine(u"Screen main opened");
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The debug-log categories; the number is the index of the category's entry.
enum LogCategory : int {
    RecipeCommands = 0,
    FieldRead = 1,
    FieldWrite = 2,
    TraceMessages = 3,
    ScreenOpenClose = 4,
    Security = 5,
    DDEMessages = 6,
    Serial = 7,
    TCPMessages = 8,
    OpcDaLog = 9,
    Database = 10,
    OpcXmlLog = 11,
    OpcUaLog = 12,
    OpcNetLog = 13,
};
inline constexpr int log_category_count = 14;
// Sub-entries of the categories OpcXmlLog, OpcUaLog and OpcNetLog, numbered 0..4.
inline constexpr int log_sub_entry_count = 5;

// One category or one sub-entry with its level. Copying copies the sub-entries too.
class CLogEntry {
public:
    CLogEntry() = default;
    CLogEntry(std::u16string name, std::u16string section, int level);
    virtual ~CLogEntry() = default;
    CLogEntry(const CLogEntry&) = default;
    CLogEntry& operator=(const CLogEntry&) = default;

    // Writes the level as "%d" to the application file, in the entry's section
    // ("Logwin" when it has none) under its name, when the name is not empty and the
    // level differs from the level last read or written.
    void SaveLevel();

    std::u16string m_name;
    std::u16string m_section; // empty: "Logwin"
    int m_level = 0;
    int m_savedLevel = -2; // -2 until the first read
    std::map<int, CLogEntry> m_subEntries;
};

class CLogDebug {
public:
    // Reads the levels of the categories and of the OPC sub-entries from the
    // application file; collection is off.
    CLogDebug();
    CLogDebug(const CLogDebug&) = delete;
    CLogDebug& operator=(const CLogDebug&) = delete;
    virtual ~CLogDebug() = default;

    // The most lines the window list holds.
    static constexpr size_t max_window_lines = 513;

    // Appends a trace line to the window list while collection is on, first dropping
    // the oldest line when the list is full.
    void AddLine(std::u16string_view text);

    // The level of the category (`sub_entry` -1) or of one of its sub-entries (a
    // missing one is created with level 0). 0 while collection is off and for a
    // category outside 0..13.
    int GetLevel(int sub_entry, int category);
    // Sets the level of the category (-1) or of a sub-entry (created when missing) and
    // saves it to the application file; a category outside 0..13 changes nothing.
    void SetLevel(int sub_entry, int category, int level);

    void EnableCollection(bool on) { m_collecting = on; }
    bool IsCollecting() const { return m_collecting; }

    // Copies whole lines from the oldest, each followed by "\r\r\n", into the buffer
    // while they fit with room for the terminator, and remembers the last line copied
    // (a call that copies nothing keeps the one remembered before). The buffer always
    // ends up terminated; nothing is written when `size` is not positive.
    void CopyLines(char16_t* buffer, int size);
    // Removes the lines up to and including the last line copied (every line when none
    // is remembered), then forgets it. Lines added after the copy stay, also when the
    // remembered line itself has been dropped from the full list meanwhile.
    void RemoveCopiedLines();

    size_t GetLineCount() const { return m_lines.size(); }
    // The lines of the window list, oldest first.
    std::deque<std::u16string> GetLines() const;

private:
    struct WindowLine {
        uint64_t serial; // increases with each line added, so a copy outlives eviction
        std::u16string text;
    };

    CLogEntry* find_entry(int sub_entry, int category);

    std::array<CLogEntry, log_category_count> m_entries;
    std::deque<WindowLine> m_lines;
    bool m_collecting = false;
    uint64_t m_nextSerial = 0;
    std::optional<uint64_t> m_lastCopied;
};

class CVoxtaneApp;

// Ties the trace to the application object: while it lives, trace lines go to that
// object's logs; before and after (static construction and destruction of the
// library), only to the trace sink. The application object holds it as its last
// member, so it is made after every other member and goes before them.
class CTraceAttachment {
public:
    explicit CTraceAttachment(CVoxtaneApp* application);
    ~CTraceAttachment();
    CTraceAttachment(const CTraceAttachment&) = delete;
    CTraceAttachment& operator=(const CTraceAttachment&) = delete;

    // The attached application object; null when there is none.
    static CVoxtaneApp* Application() { return attached_.load(std::memory_order_acquire); }

private:
    static inline std::atomic<CVoxtaneApp*> attached_{nullptr};
};

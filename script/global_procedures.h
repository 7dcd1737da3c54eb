// The application's global procedures: the joined script source read from the runtime
// procedures file "Config\scriptrt.rtgis" (scrambled UTF-16 through CPELBinaryFile), the
// map of the script files it was joined from, and the compile that fills
// CompiledGlobalProcedures. The file holds, one item a line: a heading (ignored), the
// number of sections N, N pairs of start line and file name, the last procedure line,
// and then the source to the end of the file with its line ends.
//
//   CGlobalProcedureFiles& files = ScriptRuntime().m_globalProcedures;
//   uint32_t line = 100;
//   std::u16string file = files.MapLineToFile(line);   // "scriptglobal.gis", line 6
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPELBinaryFile;

class CGlobalProcedureFiles {
public:
    static constexpr const char16_t* runtime_file_name = u"scriptrt.rtgis";

    // 0 for a null or empty folder; else stores it with a final backslash; 1.
    int SetFolder(const char16_t* folder);
    // folder + "Config\" + "scriptrt.rtgis".
    std::u16string GetRuntimeFilePath() const;
    // Reads the runtime procedures file (up to six attempts, 100 ms apart); 1 read, 0
    // failed (what was read before the failure stays).
    int Load();
    std::u16string GetSource() const { return m_source; }
    // The file name (without folders) of the section that holds the line, with the line
    // made relative to it; "scriptglobal.gis" with the line unchanged when no section
    // holds it.
    std::u16string MapLineToFile(uint32_t& line) const;

    int32_t last_procedure_line() const { return m_lastProcedureLine; }
    const std::vector<uint32_t>& start_lines() const { return m_startLines; }
    const std::vector<std::u16string>& section_files() const { return m_sectionFiles; }

private:
    std::u16string m_folder;
    std::u16string m_source;
    int32_t m_lastProcedureLine = 1;
    std::vector<uint32_t> m_startLines;
    std::vector<std::u16string> m_sectionFiles;
};

// Reads from the file's position to its end into `text` (unscrambled for a scrambled
// file): true with the text; false for a file that is not UTF-16, an odd count of
// bytes left or a short read.
bool ReadRemainingText(CPELBinaryFile& file, std::u16string& text);

// Empties the compiled text, reads the file set from the application folder and
// compiles its source with the script compiler library (loaded for this compile only);
// 1 when compiled, 0 otherwise. The caller holds RuntimeLock.
int CompileGlobalProcedures(std::u16string& compiled, CGlobalProcedureFiles& files);

// Joins the script files, in their order, into the runtime procedures file of the
// application folder `application_folder` (made with its "Config" folder when
// missing): each file is one section, named by its file name, starting on the line
// after the previous one's last line. 1 when written, 0 when a script file cannot be
// read (or its name holds a line end, which the map cannot hold) or the file cannot be
// written.
int WriteRuntimeProceduresFile(std::u16string_view application_folder,
                               const std::vector<std::u16string>& scripts);

// What vxhost's trend commands share: the application's groups file, "TrendGroups.txt" in
// the configuration folder, set with TRSetGroup before the first trend command (as the
// trend program does at its start), and the UTC times of the command lines.
//
// The groups file, one "group" line for each group followed by its "tag" lines:
//   group NUMBER NAME KIND [MODE]   KIND: files, database or historian
//   tag TAGNAME COLUMN              a tag of the group above and its column's name
// Lines starting with "#" and empty lines are skipped.
#pragma once

#include "hosts/vxhost_runtime.h"

#include "exports/tr.h"

#include <string>
#include <vector>

namespace vxhost {

struct HostTrendGroup {
    int number = 0; // 1 for the first
    std::string name;
    CTrendGroup record;
};

// Once per process: opens the tag database and sets the groups of the groups file. The
// groups, or null (the reason printed) when that could not be done.
const std::vector<HostTrendGroup>* trend_groups(const Runtime& runtime);

// Whether the application has a groups file.
bool has_trend_groups_file(const Runtime& runtime);

// The group named by a command's word (its name or number); null (printed) when none.
const HostTrendGroup* find_trend_group(const Runtime& runtime, const std::string& word);

// A UTC time of a command, "YYYY-MM-DDTHH:MM[:SS]" (a final "Z" allowed) or "now"; false
// when it is neither.
bool read_utc_time(const std::string& text, FILETIME& time);
// The UTC time now, to 100 ns.
FILETIME utc_now();
// "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_time_text(const FILETIME& time);

} // namespace vxhost

// Saving a setting in ~/.Xdefaults, keeping the previous file as
// ~/.Xdefaults.OvSave.
#pragma once

#include <string>
#include <string_view>

struct ORV_Display;

// The new content of a resource file for one setting: every line that
// begins with the key immediately followed by ':' becomes "key:\tvalue";
// every other line is kept as it is; without such a line the new one is
// appended (after a line break the old content lacked at its end).
std::string ORV_XdefaultsContent(std::string_view old_content, std::string_view key,
                                 std::string_view value);

// The file work for a home directory: 0, or -1 with the files as they were
// (a new file that cannot be written puts the old one back). Two screens
// saving at once take turns.
int ORV_UpdateXdefaultsIn(const std::string& home, const std::string& key,
                          const std::string& value);

// Shows "Moving .Xdefaults to .Xdefaults.OvSave" and saves in $HOME.
int ORV_UpdateXdefaults(ORV_Display* d, const std::string& key, const std::string& value);

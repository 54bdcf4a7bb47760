// Opening the files Orvane reads (theme images, the sound mapping, menus,
// docks) so that a named pipe, a device or a directory in their place can
// neither block the display thread nor be read for ever.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens path for reading without blocking, refusing anything that is not a
// regular file. Returns a descriptor (close-on-exec, in blocking mode again),
// or -1: *refusal then names what the path is ("a named pipe, not a regular
// file") when it exists but was refused, and is empty when it could not be
// opened at all (errno tells why), so callers keep their usual message for a
// missing file.
int ORV_OpenRegular(const std::string& path, std::string* refusal);

// The same as a stdio stream ("rb"); null as above.
FILE* ORV_FopenRegular(const std::string& path, std::string* refusal);

// Reads a whole regular file of at most max_bytes into *content. Returns 0,
// or -1 as ORV_OpenRegular, also with a refusal for a larger file; a read
// error is reported like a failed open.
int ORV_ReadRegularFile(const std::string& path, size_t max_bytes, std::string* content,
                        std::string* refusal);

// "<text>" or "<text> : <refusal>", for messages that name a file.
std::string ORV_WithRefusal(const std::string& text, const std::string& refusal);

// The X3F files of one folder, as the batch extraction lists them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileSystem.h"
#include "core/Outcome.h"

namespace tamberlin {

// Whether the name is an X3F file's: its extension is X3F in any case
// (cameras and card readers write both ".X3F" and ".x3f", and a computer
// keeps whatever case a user gives), whatever comes before it. The folder
// listings, the card's file table and the rescue all go by it.
bool HasX3FExtension(std::string_view name);

struct X3FNames {
    // Sorted byte by byte.
    std::vector<std::string> names;
    // Empty when the whole folder was read; FileNotFound when it cannot be
    // opened; ReadError when reading it failed part-way, and names then
    // holds those read before, so that a failing card still gives what it
    // can.
    std::optional<Outcome> failure;
};

// The names in folder with an X3F extension that do not lead to a folder.
// Links are listed even when they lead nowhere, so that the user hears
// about them.
X3FNames ListX3FNames(FileSystem& fs, const std::string& folder);

// A name with its ASCII letters in lower case: cameras, card readers and
// users write "e.jpg" as often as "e.JPG", and on a card the two are one.
std::string LowerCaseName(std::string_view name);

// The names of the folder's files (everything but folders), in lower case.
std::set<std::string> FileNamesIgnoringCase(FileSystem& fs, const std::string& folder);

// The file of path's folder whose name is path's in any letter case: its
// path, with the name as the folder holds it (as written, where the folder
// holds that). Nothing when there is none.
std::optional<std::string> ExistingIgnoringCase(FileSystem& fs, const std::string& path);

// Why an input could not be opened as a file: nothing is at path (or its
// folder cannot be listed), or something is that is no file to read.
enum class Unopened {
    Missing,
    Folder,       // a folder, or a link to one
    NotAFile,     // a device, a pipe, a socket
    NoPermission, // a file the user may not read
};

// Looks at what path's folder lists under its name (the name as written),
// for an input that did not open.
Unopened WhyUnopened(FileSystem& fs, const std::string& path);

} // namespace tamberlin

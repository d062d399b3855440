#include "core/files/FolderListing.h"

#include <algorithm>

#include "core/files/Paths.h"

namespace tamberlin {

bool HasX3FExtension(std::string_view name)
{
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name.size() - dot != 4) {
        return false;
    }
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    return lower(name[dot + 1]) == 'x' && name[dot + 2] == '3' && lower(name[dot + 3]) == 'f';
}

X3FNames ListX3FNames(FileSystem& fs, const std::string& folder)
{
    FolderContents contents = fs.ListFolder(folder);
    X3FNames listing;
    listing.failure = contents.failure;
    for (FolderEntry& entry : contents.entries) {
        if (entry.Target != EntryKind::Folder && HasX3FExtension(entry.Name)) {
            listing.names.push_back(std::move(entry.Name));
        }
    }
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

std::string LowerCaseName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::set<std::string> FileNamesIgnoringCase(FileSystem& fs, const std::string& folder)
{
    std::set<std::string> names;
    for (const FolderEntry& entry : fs.ListFolder(folder).entries) {
        if (entry.Target != EntryKind::Folder) {
            names.insert(LowerCaseName(entry.Name));
        }
    }
    return names;
}

std::optional<std::string> ExistingIgnoringCase(FileSystem& fs, const std::string& path)
{
    // The folder's own spelling, also where the file system ignores case
    // and would find path as written.
    const PathParts parts = SplitPath(path);
    const std::string wanted = LowerCaseName(parts.name);
    const std::string folder(parts.folder.empty() ? std::string_view(".") : parts.folder);
    std::optional<std::string> found;
    for (const FolderEntry& entry : fs.ListFolder(folder).entries) {
        if (entry.Target == EntryKind::Folder || LowerCaseName(entry.Name) != wanted) {
            continue;
        }
        found = std::string(path.substr(0, path.size() - parts.name.size())) + entry.Name;
        if (entry.Name == parts.name) {
            break;
        }
    }
    if (!found && fs.FileExists(path)) {
        found = path; // a folder that cannot be listed, but can be looked into
    }
    return found;
}

Unopened WhyUnopened(FileSystem& fs, const std::string& path)
{
    const PathParts parts = SplitPath(path);
    const std::string folder(parts.folder.empty() ? std::string_view(".") : parts.folder);
    for (const FolderEntry& entry : fs.ListFolder(folder).entries) {
        if (entry.Name != parts.name) {
            continue;
        }
        switch (entry.Target) {
        case EntryKind::Folder:
            return Unopened::Folder;
        case EntryKind::Other:
            return Unopened::NotAFile;
        case EntryKind::File:
            return Unopened::NoPermission; // listed as a file, yet it did not open
        case EntryKind::Link:
            break; // leads nowhere
        }
        break;
    }
    return Unopened::Missing;
}

} // namespace tamberlin

#include "core/FolderListing.h"

#include <algorithm>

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

} // namespace tamberlin

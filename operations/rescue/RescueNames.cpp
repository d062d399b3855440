#include "operations/rescue/RescueNames.h"

#include <algorithm>

#include "core/files/FolderListing.h"

namespace tamberlin::rescue {

std::string TableNames::NameFor(const FileTableReader& table, const CardLayout& layout, uint64_t start, uint64_t length,
                                bool lengthKnown)
{
    const std::vector<TableEntry>& entries = table.Entries();
    for (; indexed_ < entries.size(); ++indexed_) {
        byCluster_.emplace(entries[indexed_].firstCluster, indexed_);
    }
    const std::optional<uint64_t> cluster = layout.ClusterOf(start);
    if (!cluster) {
        return {};
    }
    // A live file is what lies there now: the deleted entries that name
    // its first cluster are older files', whose clusters it took.
    const auto [first, last] = byCluster_.equal_range(*cluster);
    const bool live = std::any_of(first, last, [&](const auto& at) {
        return entries[at.second].live && HasX3FExtension(entries[at.second].name);
    });
    std::string exact, only;
    size_t exactNames = 0, names = 0;
    for (auto it = first; it != last; ++it) {
        const TableEntry& entry = entries[it->second];
        if (!HasX3FExtension(entry.name) || entry.live != live) {
            continue;
        }
        if (only != entry.name) {
            ++names;
        }
        only = entry.name;
        if (entry.size == length && exact != entry.name) {
            ++exactNames;
            exact = entry.name;
        }
    }
    const std::string& name = exactNames == 1 ? exact : !lengthKnown && names == 1 ? only : std::string();
    return SafeFileName(name);
}

} // namespace tamberlin::rescue

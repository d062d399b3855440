// Names for the files a rescue finds: the one the card's file table still
// gives the file's first cluster, where its size (when known) agrees.
// Internal to operations/.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/card/FileTable.h"

namespace tamberlin::rescue {

class TableNames {
public:
    // The name the table gives the file that starts at start: an entry
    // whose first cluster is there and whose size is length (lengthKnown),
    // or else the one X3F name there. Empty when it gives none, or more
    // than one.
    std::string NameFor(const FileTableReader& table, const CardLayout& layout, uint64_t start, uint64_t length,
                        bool lengthKnown);

private:
    std::unordered_multimap<uint64_t, size_t> byCluster_; // entries by first cluster
    size_t indexed_ = 0;
};

} // namespace tamberlin::rescue

#include "operations/CardAccess.h"

namespace tamberlin {

OpenedCard CardAccess::OpenCard(const std::string& path)
{
    OpenedCard card = inner_.OpenCard(path);
    // The disk service hands out devices only: an image the user may not
    // read is theirs to give themselves.
    const bool device = path.rfind("/dev/", 0) == 0 || path.rfind("\\\\.\\", 0) == 0;
    if (card.source != nullptr || card.failure != CardFailure::NotAllowed || !device) {
        return card;
    }
    DiskServiceCard given = opener_(path);
    if (given.source != nullptr) {
        card.source = std::move(given.source);
        return card;
    }
    answer_ = std::move(given);
    return card;
}

} // namespace tamberlin

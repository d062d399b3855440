#include "operations/CardAccess.h"

namespace tamberlin {

OpenedCard CardAccess::OpenCard(const std::string& path)
{
    OpenedCard card = inner_.OpenCard(path);
    // The disk service hands out devices only: an image the user may not
    // read is theirs to give themselves.
    if (card.source != nullptr || card.failure != CardFailure::NotAllowed || !IsCardDevice(path)) {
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

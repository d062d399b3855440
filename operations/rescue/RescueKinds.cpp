#include "operations/rescue/RescueKinds.h"

namespace tamberlin {

namespace {

constexpr RescueKindInfo kKinds[] = {
    {RescueKind::Whole, "whole", "whole", true, false},
    {RescueKind::Rebuilt, "rebuilt", "rebuilt", true, false},
    {RescueKind::RebuiltUnsure, "rebuilt, unsure", "rebuilt, unsure", true, true},
    {RescueKind::Restored, "restored", "restored", true, false},
    {RescueKind::NotRestored, "not restored", "needs camera info", true, true},
    {RescueKind::HeaderTaken, "header taken", "header taken", true, false},
    {RescueKind::HeaderLost, "header lost", "header lost", true, true},
    {RescueKind::PreviewOnly, "preview only", "preview only", false, false},
};
static_assert(std::size(kKinds) == kRescueKinds);

} // namespace

std::span<const RescueKindInfo> RescueKinds() { return kKinds; }

const RescueKindInfo& KindInfo(RescueKind kind) { return kKinds[static_cast<size_t>(kind)]; }

size_t KindCounts::X3FFiles() const
{
    size_t total = 0;
    for (const RescueKindInfo& info : kKinds) {
        total += info.x3f ? (*this)[info.kind] : 0;
    }
    return total;
}

size_t KindCounts::Unfinished() const
{
    size_t total = 0;
    for (const RescueKindInfo& info : kKinds) {
        total += info.unfinished ? (*this)[info.kind] : 0;
    }
    return total;
}

} // namespace tamberlin

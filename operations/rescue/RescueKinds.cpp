#include "operations/rescue/RescueKinds.h"

namespace tamberlin {

namespace {

constexpr RescueKindInfo kKinds[] = {
    {RescueKind::Whole, true, false},
    {RescueKind::Rebuilt, true, false},
    {RescueKind::RebuiltUnsure, true, true},
    {RescueKind::Restored, true, false},
    {RescueKind::NotRestored, true, true},
    {RescueKind::HeaderTaken, true, false},
    {RescueKind::HeaderLost, true, true},
    {RescueKind::PreviewOnly, false, false},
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

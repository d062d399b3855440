#include "words/RescueWords.h"

#include "core/x3f/X3FHeader.h"

#include <cstdio>
#include <iterator>

namespace tamberlin {

namespace {

struct KindWords {
    RescueKind kind;
    const char* counted;
    const char* shown;
};

constexpr KindWords kKindWords[] = {
    {RescueKind::Whole, "whole", "whole"},
    {RescueKind::Rebuilt, "rebuilt", "rebuilt"},
    {RescueKind::RebuiltUnsure, "rebuilt, unsure", "rebuilt, unsure"},
    {RescueKind::Restored, "restored", "restored"},
    {RescueKind::NotRestored, "not restored", "needs camera info"},
    {RescueKind::HeaderTaken, "header taken", "header taken"},
    {RescueKind::HeaderLost, "header lost", "header lost"},
    {RescueKind::PreviewOnly, "preview only", "preview only"},
};
static_assert(std::size(kKindWords) == kRescueKinds);

const KindWords& WordsOf(RescueKind kind) { return kKindWords[static_cast<size_t>(kind)]; }

} // namespace

std::string ShortSize(uint64_t bytes)
{
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, bytes == 1 ? "%llu byte" : "%llu bytes",
                      static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    }
    return text;
}

std::string UnreadableInFileText(uint64_t bytes) { return ShortSize(bytes) + " unreadable, zero-filled"; }

std::string UnreadableOnCardText(uint64_t bytes, uint64_t places)
{
    return ShortSize(bytes) + " in " + std::to_string(places) + (places == 1 ? " place" : " places") +
           " could not be read";
}

std::string StartsNotWrittenText(size_t starts)
{
    return std::to_string(starts) + (starts == 1 ? " more photo start was" : " more photo starts were") +
           " not written: each ends within " + ShortSize(kShortestStart) +
           " of its start, too soon for any photo (copies of a header, not photos)";
}

std::string CountedKind(RescueKind kind) { return WordsOf(kind).counted; }

std::string ShownKind(RescueKind kind) { return WordsOf(kind).shown; }

std::string UnknownHeaderText(uint32_t version)
{
    return "its header is of version " + VersionText(version) + ", which no X3F camera is known to write";
}

std::string CameraShown(const CameraSigns& camera)
{
    if (!camera.model.empty()) {
        return camera.model;
    }
    if (camera.rawColumns != 0) {
        return "a camera of " + std::to_string(camera.rawColumns) + " x " + std::to_string(camera.rawRows) + " images";
    }
    return "an unknown camera";
}

} // namespace tamberlin

#include "operations/rescue/RescueHeaders.h"

#include <algorithm>

#include "core/files/FileAccess.h"
#include "core/LittleEndian.h"
#include "core/Sectors.h"
#include "core/x3f/PhotoCamera.h"

namespace tamberlin::rescue {

namespace {

// A start that another file found overwrote for longer than this is no
// lost header: the file lies in pieces.
constexpr uint64_t kLongestOverwritten = uint64_t{1} << 20;

// The signs of a camera, from what its photo's sections tell.
CameraSigns SignsOf(const PhotoCamera& camera)
{
    return {camera.model, camera.raw.columns, camera.raw.rows, camera.raw.type, camera.raw.format};
}

// The sections the count entries place, for CameraOfSections.
std::vector<SectionPlace> PlacesOf(const uint8_t* entries, uint64_t count)
{
    std::vector<SectionPlace> places;
    for (uint64_t i = 0; i < count; ++i) {
        const DirectoryEntry entry = EntryAt(entries + i * DirectoryEntrySize);
        places.push_back({entry.Offset, entry.Length, SectionLetter(entry.Type)});
    }
    return places;
}

} // namespace

std::optional<GoodPhoto> ReadGoodPhoto(const std::string& path, FileSystem& fs)
{
    InputFile file(fs);
    if (!file.Open(path) || file.Size() < HeaderFieldsSize + DirectoryHeaderSize + DirectoryPointerSize) {
        return std::nullopt;
    }
    const uint64_t size = file.Size();
    file.Seek(size - DirectoryPointerSize);
    const uint64_t pointer = file.ReadU32LE();
    if (pointer + DirectoryHeaderSize + DirectoryPointerSize > size) {
        return std::nullopt;
    }
    const uint64_t count = (size - DirectoryPointerSize - pointer - DirectoryHeaderSize) / DirectoryEntrySize;
    if (count == 0 || count > MostDirectoryEntries) {
        return std::nullopt;
    }
    std::vector<uint8_t> entries(static_cast<size_t>(count * DirectoryEntrySize));
    file.Seek(pointer + DirectoryHeaderSize);
    if (file.Read(entries.data(), entries.size()) != entries.size()) {
        return std::nullopt;
    }
    // The header runs up to the first section, and holds its version's
    // fields (ReadHeader wants them all within it).
    const uint64_t length = HeaderLength(entries.data(), count);
    if (length > LongestHeader || length > pointer) {
        return std::nullopt;
    }
    GoodPhoto good;
    good.header.resize(static_cast<size_t>(length));
    file.Seek(0);
    if (file.Read(good.header.data(), good.header.size()) != good.header.size() || file.Failed()) {
        return std::nullopt;
    }
    const std::optional<HeaderFields> fields = ReadHeaderFields(good.header);
    if (!fields) {
        return std::nullopt;
    }
    good.fields = *fields;
    const std::vector<SectionPlace> places = PlacesOf(entries.data(), count);
    good.camera = SignsOf(CameraOfSections(places, [&file](uint64_t offset, std::span<uint8_t> into) {
        file.Seek(offset);
        return file.Read(into.data(), into.size());
    }));
    return good;
}

uint32_t UnknownHeaderVersion(const std::string& path, FileSystem& fs)
{
    InputFile file(fs);
    if (!file.Open(path)) {
        return 0;
    }
    uint8_t start[8] = {};
    const HeaderReading header = ReadHeader(std::span(start, file.Read(start, sizeof start)));
    return header.fault == HeaderFault::UnknownVersion ? header.version : 0;
}

CameraSigns HeaderRepair::SignsOnCard(uint64_t start, const std::vector<uint8_t>& entries)
{
    // Unreadable bytes are zeros, which name no camera.
    const std::vector<SectionPlace> places = PlacesOf(entries.data(), entries.size() / DirectoryEntrySize);
    return SignsOf(CameraOfSections(places, [&](uint64_t offset, std::span<uint8_t> into) -> size_t {
        const uint64_t at = start + offset;
        if (at >= card_.Size()) {
            return 0;
        }
        const std::span<uint8_t> there = into.first(static_cast<size_t>(std::min<uint64_t>(into.size(), card_.Size() - at)));
        card_.ReadBytes(at, there);
        return there.size();
    }));
}

std::optional<Headless> HeaderRepair::Check(uint64_t start, uint64_t directory, const uint8_t* entries, uint64_t count,
                                            uint64_t end, uint64_t overwrittenTo)
{
    const uint64_t overwritten = overwrittenTo > start ? overwrittenTo - start : 0;
    if (overwritten > kLongestOverwritten || overwritten >= directory - start) {
        return std::nullopt;
    }
    const std::optional<uint64_t> wiped = WipedRun(start, overwritten);
    if (!wiped) {
        return std::nullopt;
    }
    const auto probe = [&](uint64_t offset) {
        const uint64_t at = start + offset;
        if (at < start + *wiped) {
            return Probed{Seen::Unknown};
        }
        return IdentifierOnCard(card_, at);
    };
    if (!SectionsStandWhereListed(entries, count, directory - start, probe)) {
        return std::nullopt;
    }
    // A header that stands there is a piece's, kept aside: joined at the end.
    uint8_t first[HeaderFieldsSize];
    if (start + sizeof first > card_.Size()) {
        return std::nullopt;
    }
    const bool readable = card_.ReadBytes(start, first);
    const HeaderReading header = ReadHeader(first);
    if (overwritten == 0 && readable && header.fields) {
        return std::nullopt;
    }
    Headless headless{start, directory, end, std::vector<uint8_t>(entries, entries + count * DirectoryEntrySize),
                      *wiped};
    headless.headerUnreadable = !readable;
    if (overwritten == 0 && readable && header.fault == HeaderFault::UnknownVersion) {
        headless.unknownVersion = header.version;
    }
    return headless;
}

// How much of the file at start is lost: its first overwritten bytes,
// and the empty sectors (zeros, or erased flash) after them, which may
// have taken the identifiers of the first sections with the header: those
// are not held against the directory. nullopt for a run too long for a
// header: a file in pieces whose start would lie in free space must not
// pass for one.
std::optional<uint64_t> HeaderRepair::WipedRun(uint64_t start, uint64_t overwritten)
{
    const uint64_t fromSector = RoundUp(overwritten, kSectorSize);
    uint64_t wiped = fromSector;
    for (uint8_t sector[kSectorSize];
         wiped < overwritten + LongestHeader && start + wiped + kSectorSize <= card_.Size(); wiped += kSectorSize) {
        if (!card_.ReadBytes(start + wiped, sector) || !IsEmptySector(sector)) {
            break;
        }
    }
    if (wiped >= overwritten + LongestHeader) {
        return std::nullopt;
    }
    return wiped == fromSector ? overwritten : wiped; // nothing empty after what was overwritten
}

bool SameCamera(const CameraSigns& photo, const GoodPhoto& good)
{
    const CameraSigns& like = good.camera;
    const bool models = !photo.model.empty() && !like.model.empty();
    const bool raws = photo.rawColumns != 0 && like.rawColumns != 0;
    return (models || raws) && (!models || photo.model == like.model) &&
           (!raws || (photo.rawColumns == like.rawColumns && photo.rawRows == like.rawRows &&
                      photo.rawType == like.rawType && photo.rawFormat == like.rawFormat)) &&
           HeaderFits(GenerationOf({photo.rawType, photo.rawFormat, 0, 0}, 0), good.fields.version);
}

void HeaderRepair::MendHeader(std::vector<uint8_t>& front, const Headless& headless, uint64_t headerLength,
                              const std::vector<ByteRange>& unreadable) const
{
    // Its first sector and every sector of the header that is empty or
    // unreadable take the lent header's bytes; what else survives stays.
    for (uint64_t sector = 0; sector < headerLength; sector += kSectorSize) {
        const uint64_t sectorEnd = std::min<uint64_t>(sector + kSectorSize, headerLength);
        const auto from = front.begin() + static_cast<std::ptrdiff_t>(sector);
        const auto to = front.begin() + static_cast<std::ptrdiff_t>(sectorEnd);
        const bool empty = std::all_of(from, to, [](uint8_t byte) { return byte == 0 || byte == 0xFF; });
        const bool unread = std::any_of(unreadable.begin(), unreadable.end(), [&](const ByteRange& area) {
            return area.first < headless.start + sectorEnd && area.end > headless.start + sector;
        });
        if (sector == 0 || empty || unread) {
            std::copy(like_->header.begin() + static_cast<std::ptrdiff_t>(sector),
                      like_->header.begin() + static_cast<std::ptrdiff_t>(sectorEnd), from);
        }
    }
}

std::unique_ptr<Output> HeaderRepair::Write(const Headless& headless, RescuedFile& file, IoFailure& failure)
{
    auto output = std::make_unique<Output>(fs_, headless.start);
    file.position = headless.start;
    if (!output->out.OpenNew(scratch_)) {
        failure = output->out.Failure();
        return nullptr;
    }
    const uint64_t headerLength = HeaderLength(headless.entries.data(), headless.Count());
    file.wipedAfterHeader = headless.wiped > headerLength ? headless.wiped - headerLength : 0;
    // The good photo's header only for a photo of its own camera: another
    // camera's would give it another image's size and rotation. A header of
    // a version no camera is known to write is not lost: it stays.
    const CameraSigns signs = SignsOnCard(headless.start, headless.entries);
    file.camera = signs;
    file.unknownHeaderVersion = headless.unknownVersion;
    bool taking = false;
    if (like_ && headless.unknownVersion == 0) {
        taking = like_->header.size() == headerLength && SameCamera(signs, *like_);
        file.likeCamera = like_->camera;
    }
    file.kind = taking ? RescueKind::HeaderTaken : RescueKind::HeaderLost;
    file.headerDidNotFit = like_ && headless.unknownVersion == 0 && !taking;
    // The header and the lost run after it are mended in memory; the rest
    // is copied from the card.
    const uint64_t mended = std::max(taking ? headerLength : 0, headless.wiped);
    std::vector<uint8_t> front(static_cast<size_t>(std::min(mended, headless.end - headless.start)));
    std::vector<ByteRange> unreadable;
    card_.ReadAt(headless.start, std::span(front), unreadable);
    if (taking) {
        MendHeader(front, headless, headerLength, unreadable);
    }
    // The identifiers of the sections that began in the wiped run, as the
    // directory gives them: readers check each before they read a section.
    for (uint64_t i = 0; i < headless.Count(); ++i) {
        const DirectoryEntry entry = EntryAt(headless.entries.data() + i * DirectoryEntrySize);
        const char letter = SectionLetter(entry.Type);
        if (letter != 0 && entry.Offset >= headerLength && uint64_t{entry.Offset} + 4 <= front.size()) {
            const uint8_t identifier[4] = {'S', 'E', 'C', static_cast<uint8_t>(letter)};
            std::copy(identifier, identifier + 4, front.begin() + static_cast<std::ptrdiff_t>(entry.Offset));
        }
    }
    if (!front.empty()) {
        output->out.Write(front.data(), front.size());
    }
    if (!CopyFromCard(card_, *output, headless.start + front.size(), headless.end, file.unreadable)) {
        failure = output->out.Failure();
        return nullptr;
    }
    return output;
}

} // namespace tamberlin::rescue

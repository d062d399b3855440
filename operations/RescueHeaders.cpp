#include "operations/RescueHeaders.h"

#include <algorithm>

#include "core/FileAccess.h"
#include "core/PropertySection.h"

namespace tamberlin::rescue {

namespace {

constexpr uint64_t kSector = 512;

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
    const uint64_t length = HeaderLength(entries.data(), count);
    if (length < HeaderFieldsSize || length > LongestHeader || length > pointer) {
        return std::nullopt;
    }
    GoodPhoto good;
    good.header.resize(static_cast<size_t>(length));
    file.Seek(0);
    if (file.Read(good.header.data(), good.header.size()) != good.header.size() || file.Failed()) {
        return std::nullopt;
    }
    const std::optional<HeaderFields> fields = ReadHeaderFields(good.header.data());
    if (!fields) {
        return std::nullopt;
    }
    good.fields = *fields;
    for (uint64_t i = 0; i < count; ++i) {
        const DirectoryEntry entry = EntryAt(entries.data() + i * DirectoryEntrySize);
        if (entry.Type == TypeProperties && good.model.empty()) {
            good.model = CameraModelAt(file, entry.Offset, entry.Length);
        }
    }
    return good;
}

std::optional<Headless> HeaderRepair::Check(uint64_t start, uint64_t directory, const uint8_t* entries, uint64_t count,
                                            uint64_t end)
{
    // A start wiped on the card (zeros, or erased flash) may have taken the
    // identifiers of the first sections with the header: those are not
    // held against the directory. Only a short run: a file in pieces whose
    // start would lie in free space must not pass for one.
    uint64_t wiped = 0;
    std::vector<ByteRange> unreadable;
    for (uint8_t sector[kSector]; wiped < LongestHeader && start + wiped + kSector <= card_.Size(); wiped += kSector) {
        card_.ReadAt(start + wiped, std::span(sector, kSector), unreadable);
        if (!unreadable.empty() || !IsEmptySector(sector)) {
            break;
        }
    }
    if (wiped == LongestHeader) {
        return std::nullopt;
    }
    const auto probe = [&](uint64_t offset) {
        const uint64_t at = start + offset;
        if (at < start + wiped) {
            return Probed{Seen::Unknown};
        }
        uint8_t identifier[4];
        if (!ReadFourAt(card_, at, identifier) || identifier[0] != 'S' || identifier[1] != 'E' ||
            identifier[2] != 'C') {
            return Probed{Seen::Nothing};
        }
        return Probed{Seen::Letter, static_cast<char>(identifier[3])};
    };
    if (!SectionsStandWhereListed(entries, count, directory - start, probe)) {
        return std::nullopt;
    }
    // A header that stands there is a piece's, kept aside: joined at the end.
    uint8_t first[HeaderFieldsSize];
    unreadable.clear();
    if (start + sizeof first > card_.Size()) {
        return std::nullopt;
    }
    card_.ReadAt(start, std::span(first, sizeof first), unreadable);
    if (unreadable.empty() && IsCameraHeader(first)) {
        return std::nullopt;
    }
    return Headless{start, directory, end, std::vector<uint8_t>(entries, entries + count * DirectoryEntrySize), wiped};
}

bool HeaderRepair::MendHeader(std::vector<uint8_t>& front, const Headless& headless, uint64_t headerLength,
                              const std::vector<ByteRange>& unreadable) const
{
    // Its first sector and every sector of the header that is empty or
    // unreadable take the lent header's bytes; what else survives stays.
    for (uint64_t sector = 0; sector < headerLength; sector += kSector) {
        const uint64_t sectorEnd = std::min<uint64_t>(sector + kSector, headerLength);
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
    return true;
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
    const bool taking = like_ && like_->header.size() == headerLength;
    file.kind = taking ? RescueKind::HeaderTaken : RescueKind::HeaderLost;
    file.headerDidNotFit = like_ && !taking;
    // The header and the wiped run after it are mended in memory (at most
    // LongestHeader bytes each); the rest is copied from the card.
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

#include "operations/rescue/RescueHeaders.h"

#include <algorithm>

#include "core/files/FileAccess.h"
#include "core/LittleEndian.h"
#include "core/Sectors.h"
#include "core/x3f/PropertySection.h"

namespace tamberlin::rescue {

namespace {

// A start that another file found overwrote for longer than this is no
// lost header: the file lies in pieces.
constexpr uint64_t kLongestOverwritten = uint64_t{1} << 20;

// Notes the size of an image section whose header is header (ImageHeaderSize
// bytes), when it is not a JPEG preview and is the longest so far.
void NoteRawImage(const uint8_t* header, uint64_t length, uint64_t& longest, uint32_t& columns, uint32_t& rows)
{
    if (header[DataFormatOffset] != ImageFormatJpeg && length > longest) {
        longest = length;
        columns = U32LE(header + ImageColumnsOffset);
        rows = U32LE(header + ImageColumnsOffset + 4);
    }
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
    uint64_t longest = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const DirectoryEntry entry = EntryAt(entries.data() + i * DirectoryEntrySize);
        uint8_t image[ImageHeaderSize];
        if (entry.Type == TypeProperties && good.model.empty()) {
            good.model = CameraModelAt(file, entry.Offset, entry.Length);
        } else if (SectionLetter(entry.Type) == SectionImage && entry.Length >= ImageHeaderSize) {
            file.Seek(entry.Offset);
            if (file.Read(image, sizeof image) == sizeof image) {
                NoteRawImage(image, entry.Length, longest, good.rawColumns, good.rawRows);
            }
        }
    }
    return good;
}

CameraSigns HeaderRepair::SignsOnCard(uint64_t start, const std::vector<uint8_t>& entries)
{
    CameraSigns signs;
    uint64_t longest = 0;
    for (uint64_t i = 0; i < entries.size() / DirectoryEntrySize; ++i) {
        const DirectoryEntry entry = EntryAt(entries.data() + i * DirectoryEntrySize);
        const uint64_t at = start + entry.Offset;
        const uint64_t wanted = entry.Type == TypeProperties ? std::min<uint64_t>(entry.Length, kLargestPropertyRead)
                                : SectionLetter(entry.Type) == SectionImage ? ImageHeaderSize
                                                                            : 0;
        if (wanted == 0 || entry.Length < wanted || at + wanted > card_.Size()) {
            continue;
        }
        // Unreadable bytes are zeros, which name no camera.
        std::vector<uint8_t> section(static_cast<size_t>(wanted));
        card_.ReadBytes(at, section);
        if (entry.Type == TypeProperties && signs.model.empty()) {
            signs.model = PropertyValue(section, "CAMMODEL");
        } else if (entry.Type != TypeProperties) {
            NoteRawImage(section.data(), entry.Length, longest, signs.rawColumns, signs.rawRows);
        }
    }
    return signs;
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
    if (overwritten == 0 && readable && IsCameraHeader(first)) {
        return std::nullopt;
    }
    Headless headless{start, directory, end, std::vector<uint8_t>(entries, entries + count * DirectoryEntrySize),
                      *wiped};
    headless.headerUnreadable = !readable;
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
    // camera's would give it another image's size and rotation.
    const CameraSigns signs = SignsOnCard(headless.start, headless.entries);
    file.camera = signs;
    bool taking = false;
    if (like_) {
        const CameraSigns likeSigns{like_->model, like_->rawColumns, like_->rawRows};
        const bool models = !signs.model.empty() && !likeSigns.model.empty();
        const bool sizes = signs.rawColumns != 0 && likeSigns.rawColumns != 0;
        taking = like_->header.size() == headerLength && (models || sizes) &&
                 (!models || signs.model == likeSigns.model) &&
                 (!sizes || (signs.rawColumns == likeSigns.rawColumns && signs.rawRows == likeSigns.rawRows));
        file.likeCamera = likeSigns;
    }
    file.kind = taking ? RescueKind::HeaderTaken : RescueKind::HeaderLost;
    file.headerDidNotFit = like_ && !taking;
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

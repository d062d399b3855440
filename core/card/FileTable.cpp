#include "core/card/FileTable.h"

#include <algorithm>
#include <cstring>

#include "core/files/FolderListing.h"
#include "core/LittleEndian.h"
#include "core/Sectors.h"

namespace tamberlin {

namespace {

// More files than a card's camera folders hold, more bytes of their names,
// more folders: past these the rest are not read.
constexpr size_t kMostEntries = size_t{1} << 16;
constexpr size_t kMostNameBytes = size_t{2} << 20;
constexpr size_t kMostFolders = 4096;
// A folder holds at most so many entries: its clusters past those are not read.
constexpr uint64_t kLongestFolder = kMostFolderEntries * kFolderEntrySize;

// Whether the exFAT entry is a file entry, in use or deleted, with as many
// secondary entries as a file's set has: a stream entry, then the name.
bool OpensFileSet(const uint8_t* entry)
{
    using namespace exfat;
    const size_t secondaries = entry[kSecondaryCountAt];
    return (entry[0] & kTypeMask) == kFileEntry && secondaries >= kFewestSecondaries && secondaries <= kMostSecondaries;
}

} // namespace

FileTableReader::FileTableReader(const CardLayout& layout, uint64_t cardSize, SectorReader read)
    : layout_(layout), cardSize_(cardSize), read_(std::move(read)),
      table_(layout.exFat ? 32 : layout.fatBits, layout.clusterCount, layout.exFat)
{
}

void FileTableReader::Sector(const uint8_t* bytes, uint64_t position, bool readable)
{
    if (position >= layout_.fatStart && position < layout_.fatStart + layout_.fatBytes) {
        table_.Sector(bytes, position - layout_.fatStart, readable);
    }
    if (position + kSectorSize < layout_.dataStart) {
        return;
    }
    // The allocation table has passed: the live folders are read by
    // position, wherever their clusters lie.
    if (!treeRead_) {
        treeRead_ = true;
        ReadLiveTree();
    }
    if (position < layout_.dataStart || full_) {
        return;
    }
    if (IsLiveFolderCluster((position - layout_.dataStart) / layout_.clusterSize + 2)) {
        return;
    }
    if (layout_.exFat) {
        if (readable) {
            ExFatSector(bytes, position);
        }
        return;
    }
    StreamFolderSector(bytes, position, readable);
}

bool FileTableReader::IsLiveFolderCluster(uint64_t cluster) const
{
    const auto after = std::upper_bound(liveFolders_.begin(), liveFolders_.end(), cluster,
                                        [](uint64_t c, const ClusterRun& run) { return c < run.first; });
    return after != liveFolders_.begin() && std::prev(after)->end > cluster;
}

bool FileTableReader::HoldsLiveFolder(const ClusterRun& run) const
{
    const auto after = std::lower_bound(liveFolders_.begin(), liveFolders_.end(), run.end,
                                        [](const ClusterRun& r, uint64_t end) { return r.first < end; });
    return after != liveFolders_.begin() && std::prev(after)->end > run.first;
}

std::vector<ByteRange> FileTableReader::Places(const std::vector<ClusterRun>& runs, uint64_t size) const
{
    std::vector<ByteRange> places;
    uint64_t left = size;
    for (const ClusterRun& run : runs) {
        const std::optional<uint64_t> at = layout_.ClusterAt(run.first);
        if (!at || left == 0) {
            break;
        }
        const uint64_t bytes = std::min(left, (run.end - run.first) * layout_.clusterSize);
        places.push_back({*at, std::min(cardSize_, *at + bytes)});
        left -= bytes;
    }
    return places;
}

std::optional<std::vector<ClusterRun>> FileTableReader::ClustersOf(const FolderItem& item) const
{
    const uint64_t count = DivideRoundingUp(item.size, layout_.clusterSize);
    if (item.contiguous) {
        if (item.firstCluster < 2 || count > layout_.clusterCount ||
            item.firstCluster - 2 > layout_.clusterCount - count) {
            return std::nullopt;
        }
        return std::vector<ClusterRun>{{item.firstCluster, item.firstCluster + count}};
    }
    const uint64_t most = item.folder ? kLongestFolder / layout_.clusterSize + 1 : count + 1;
    return table_.Chain(item.firstCluster, most);
}

void FileTableReader::ReadLiveTree()
{
    std::vector<FolderItem> folders;
    if (layout_.rootBytes != 0) {
        AddLive(ReadFolder({{layout_.rootStart, std::min(cardSize_, layout_.rootStart + layout_.rootBytes)}}), folders);
    } else {
        FolderItem root;
        root.firstCluster = layout_.rootCluster;
        root.folder = true;
        folders.push_back(root);
    }
    // Folders in the order they are found, each once: a folder whose
    // clusters another holds already is a loop, or a forged entry.
    for (size_t next = 0; next < folders.size() && next < kMostFolders && !full_; ++next) {
        const std::optional<std::vector<ClusterRun>> clusters = ClustersOf(folders[next]);
        if (!clusters || std::any_of(clusters->begin(), clusters->end(),
                                     [&](const ClusterRun& run) { return HoldsLiveFolder(run); })) {
            continue;
        }
        liveFolders_.insert(liveFolders_.end(), clusters->begin(), clusters->end());
        std::sort(liveFolders_.begin(), liveFolders_.end(),
                  [](const ClusterRun& a, const ClusterRun& b) { return a.first < b.first; });
        AddLive(ReadFolder(Places(*clusters, kLongestFolder)), folders);
    }
}

std::vector<FolderItem> FileTableReader::ReadFolder(const std::vector<ByteRange>& places)
{
    // The folder's bytes, at most a full folder's, and which sectors of
    // them could not be read.
    std::vector<uint8_t> bytes;
    std::vector<bool> unread;
    for (const ByteRange& place : places) {
        for (uint64_t at = place.first; at + kSectorSize <= place.end && bytes.size() < kLongestFolder;
             at += kSectorSize) {
            bytes.resize(bytes.size() + kSectorSize);
            unread.push_back(!read_(at, bytes.data() + bytes.size() - kSectorSize));
        }
    }
    return layout_.exFat ? ExFatItems(bytes, unread) : FatItems(bytes, unread);
}

std::vector<FolderItem> FileTableReader::FatItems(const std::vector<uint8_t>& bytes,
                                                  const std::vector<bool>& unread) const
{
    FatFolderReader folder(layout_.fatBits == 32);
    for (size_t sector = 0; sector < unread.size(); ++sector) {
        if (unread[sector]) {
            folder.Unreadable();
            continue;
        }
        for (size_t at = 0; at < kSectorSize; at += kFolderEntrySize) {
            if (!folder.Entry(bytes.data() + sector * kSectorSize + at)) {
                return folder.Finish();
            }
        }
    }
    return folder.Finish();
}

std::vector<FolderItem> FileTableReader::ExFatItems(const std::vector<uint8_t>& bytes, const std::vector<bool>& unread)
{
    using namespace exfat;
    std::vector<FolderItem> items;
    for (size_t at = 0; at + kFolderEntrySize <= bytes.size();) {
        const uint8_t type = bytes[at];
        const size_t secondaries = bytes[at + kSecondaryCountAt];
        const size_t setEnd = at + (secondaries + 1) * kFolderEntrySize;
        if (type == kEndOfFolder) {
            break;
        }
        if (unread[at / kSectorSize]) {
            at += kFolderEntrySize;
            continue;
        }
        if (type == kBitmapEntry) {
            // The allocation bitmap: which clusters are in use.
            ReadBitmap(U32LE(bytes.data() + at + kFirstClusterAt), U64LE(bytes.data() + at + kDataLengthAt));
        }
        FolderItem item;
        if (OpensFileSet(bytes.data() + at) && setEnd <= bytes.size() &&
            std::none_of(unread.begin() + static_cast<std::ptrdiff_t>(at / kSectorSize),
                         unread.begin() + static_cast<std::ptrdiff_t>(DivideRoundingUp(setEnd, kSectorSize)),
                         [](bool bad) { return bad; }) &&
            ReadExFatSet(bytes.data() + at, secondaries, item)) {
            items.push_back(std::move(item));
            at = setEnd;
            continue;
        }
        at += kFolderEntrySize;
    }
    return items;
}

void FileTableReader::ReadBitmap(uint64_t firstCluster, uint64_t size)
{
    FolderItem bitmap;
    bitmap.firstCluster = firstCluster;
    bitmap.size = std::min(size, DivideRoundingUp(layout_.clusterCount, 8));
    std::optional<std::vector<ClusterRun>> clusters = ClustersOf(bitmap);
    if (!clusters) {
        bitmap.contiguous = true;
        clusters = ClustersOf(bitmap);
    }
    if (!clusters) {
        return;
    }
    uint64_t offset = 0;
    uint8_t sector[kSectorSize];
    for (const ByteRange& place : Places(*clusters, bitmap.size)) {
        for (uint64_t at = place.first; at < place.end && offset < bitmap.size; at += kSectorSize) {
            const bool readable = at + kSectorSize <= cardSize_ && read_(at, sector);
            const auto count = static_cast<size_t>(std::min<uint64_t>(kSectorSize, bitmap.size - offset));
            table_.BitmapBytes(sector, offset, count, readable);
            offset += count;
        }
    }
}

void FileTableReader::AddLive(std::vector<FolderItem> items, std::vector<FolderItem>& folders)
{
    for (FolderItem& item : items) {
        if (item.folder) {
            if (!item.deleted && folders.size() < kMostFolders) {
                folders.push_back(std::move(item));
            }
            continue;
        }
        std::vector<ByteRange> places;
        if (!item.deleted && HasX3FExtension(item.name)) {
            if (const std::optional<std::vector<ClusterRun>> clusters = ClustersOf(item)) {
                places = Places(*clusters, item.size);
            }
        }
        const bool live = !item.deleted;
        Add(std::move(item), live, std::move(places));
    }
}

void FileTableReader::Add(FolderItem item, bool live, std::vector<ByteRange> places)
{
    if (item.folder || item.name.empty() || item.size == 0 || full_) {
        return;
    }
    if (entries_.size() == kMostEntries || nameBytes_ + item.name.size() > kMostNameBytes) {
        full_ = true;
        return;
    }
    nameBytes_ += item.name.size();
    entries_.push_back({std::move(item.name), item.firstCluster, item.size, item.deleted, item.letterGuessed, live,
                        std::move(places)});
}

bool FileTableReader::StartsFolder(const uint8_t* bytes, uint64_t position) const
{
    // A folder's first cluster opens with "." naming that very cluster,
    // then "..".
    if (std::memcmp(bytes, ".          ", 11) != 0 || (bytes[11] & kFolderAttribute) == 0 ||
        std::memcmp(bytes + kFolderEntrySize, "..         ", 11) != 0) {
        return false;
    }
    const std::optional<uint64_t> cluster = layout_.ClusterOf(position);
    if (!cluster) {
        return false;
    }
    const uint64_t named = FatFirstCluster(bytes, true);
    // FAT12 and FAT16 keep other things in the high half.
    return named == *cluster || (named & 0xFFFF) == (*cluster & 0xFFFF);
}

void FileTableReader::StreamFolderSector(const uint8_t* bytes, uint64_t position, bool readable)
{
    if (folder_ && position >= folderEnd_) {
        // A deleted folder goes on into the next cluster while its entries
        // stay valid, up to another folder's start.
        if (position == folderEnd_ && !(readable && StartsFolder(bytes, position))) {
            folderEnd_ += layout_.clusterSize;
        } else {
            EndStreamFolder();
        }
    }
    if (!folder_) {
        if (!readable || !StartsFolder(bytes, position)) {
            return;
        }
        folder_.emplace(layout_.fatBits == 32);
        folderEnd_ = position + layout_.clusterSize;
    }
    if (!readable) {
        folder_->Unreadable(); // its entries are lost, not the folder's others
        return;
    }
    for (size_t at = 0; at < kSectorSize; at += kFolderEntrySize) {
        if (!folder_->Entry(bytes + at)) {
            EndStreamFolder();
            return;
        }
    }
}

void FileTableReader::EndStreamFolder()
{
    if (folder_) {
        for (FolderItem& item : folder_->Finish()) {
            Add(std::move(item), false);
        }
    }
    folder_.reset();
    folderEnd_ = 0;
}

void FileTableReader::ExFatSector(const uint8_t* bytes, uint64_t position)
{
    if (carryEnd_ != position) {
        carry_.clear();
    }
    carryEnd_ = position + kSectorSize;
    if (carry_.empty()) {
        bool mayHoldSet = false;
        for (size_t at = 0; at < kSectorSize; at += kFolderEntrySize) {
            mayHoldSet |= (bytes[at] & exfat::kTypeMask) == exfat::kFileEntry;
        }
        if (!mayHoldSet) {
            return;
        }
    }
    std::vector<uint8_t> window = std::move(carry_);
    window.insert(window.end(), bytes, bytes + kSectorSize);
    size_t at = 0;
    for (; at + kFolderEntrySize <= window.size(); at += kFolderEntrySize) {
        if (!OpensFileSet(window.data() + at)) {
            continue;
        }
        const size_t secondaries = window[at + exfat::kSecondaryCountAt];
        if (at + (secondaries + 1) * kFolderEntrySize > window.size()) {
            break; // the rest comes with the next sector
        }
        FolderItem item;
        if (ReadExFatSet(window.data() + at, secondaries, item)) {
            // Wherever it lies, out of any live folder: a deleted file's.
            item.deleted = true;
            Add(std::move(item), false);
            at += secondaries * kFolderEntrySize;
        }
    }
    carry_.assign(window.begin() + static_cast<std::ptrdiff_t>(std::min(at, window.size())), window.end());
}

TableOwners FileTableReader::Owners() const
{
    TableOwners owners;
    owners.known = treeRead_ && table_.Complete();
    const auto places = [&](const std::vector<ClusterRun>& runs) {
        std::vector<ByteRange> out;
        for (const ClusterRun& run : runs) {
            const std::optional<uint64_t> at = layout_.ClusterAt(run.first);
            if (at && *at < cardSize_) {
                out.push_back({*at, std::min(cardSize_, *at + (run.end - run.first) * layout_.clusterSize)});
            }
        }
        return out;
    };
    owners.live = places(table_.InUse());
    owners.unknown = places(table_.Unknown());
    return owners;
}

std::string SafeFileName(const std::string& name)
{
    // The extension is kept whatever the cut: ".X3F" tells what the file is.
    // A name that is only an extension has nothing else to give.
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && name.size() - dot <= 5;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const auto safe = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                               std::strchr(" _-.+~!#$%&'()@^{}=,[]", c) != nullptr;
            out += plain && c != '\0' ? c : '_';
        }
        return out;
    };
    stem = safe(stem.substr(0, 200 - extension.size()));
    // Never ".", "..", nor a name that a Windows folder would hide or cut.
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) {
        stem.pop_back();
    }
    while (!stem.empty() && (stem.front() == '.' || stem.front() == ' ')) {
        stem.erase(stem.begin());
    }
    if (stem.empty()) {
        return {};
    }
    return stem + safe(extension);
}

} // namespace tamberlin

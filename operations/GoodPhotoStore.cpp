#include "operations/GoodPhotoStore.h"

#include <algorithm>

#include "core/files/Paths.h"
#include "core/LittleEndian.h"
#include "core/x3f/X3FLayout.h"

namespace tamberlin {

namespace {

// What tells one kind of lent thing from another: the names of its files
// and the section its files begin with.
struct KindInfo {
    std::string_view prefix;
    std::string_view suffix;
    char section;        // the section identifier's letter
    uint64_t headerSize; // the smallest such section
};

KindInfo InfoOf(Lent kind)
{
    switch (kind) {
    case Lent::CameraInfo:
        break;
    }
    return {"X3F-", ".CMF", SectionCamf, CamfHeaderSize};
}

constexpr size_t kLongestModelName = 64;

bool KeptInName(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view(" -_.+()").find(c) != std::string_view::npos;
}

// The model a file of the kind is named for, or nothing when the name is
// not one of the kind's.
std::optional<std::string> ModelOfName(const KindInfo& info, std::string_view name)
{
    if (name.size() <= info.prefix.size() + info.suffix.size() || name.substr(0, info.prefix.size()) != info.prefix ||
        name.substr(name.size() - info.suffix.size()) != info.suffix) {
        return std::nullopt;
    }
    return std::string(name.substr(info.prefix.size(), name.size() - info.prefix.size() - info.suffix.size()));
}

std::string FolderOf(std::string_view file)
{
    const std::string_view folder = SplitPath(file).folder;
    return folder.empty() ? std::string(".") : std::string(folder);
}

// Whether two files hold the same bytes, read a block at a time.
bool SameBytes(InputFile& a, InputFile& b)
{
    if (a.Size() != b.Size()) {
        return false;
    }
    std::vector<uint8_t> blockA(64 << 10), blockB(64 << 10);
    a.Seek(0);
    b.Seek(0);
    for (uint64_t done = 0; done < a.Size();) {
        const size_t gotA = a.Read(blockA.data(), blockA.size());
        const size_t gotB = b.Read(blockB.data(), blockB.size());
        if (gotA == 0 || gotA != gotB ||
            !std::equal(blockA.begin(), blockA.begin() + static_cast<std::ptrdiff_t>(gotA), blockB.begin())) {
            return false;
        }
        done += gotA;
    }
    return !a.Failed() && !b.Failed();
}

// Copies length bytes of good at offset to path, whole or not at all.
std::optional<Outcome> SaveCopy(InputFile& good, uint64_t offset, uint64_t length, const std::string& path,
                                FileSystem& fs, IoFailure& why)
{
    OutputFile output(fs);
    if (!output.Open(path, good)) {
        why = output.Failure();
        return Outcome::WriteError;
    }
    good.Seek(offset);
    if (CopyBytes(good, output, length) != length && !output.Failed()) {
        // The file shrank while it was read: never save part of a section.
        why = good.Failed() ? good.Failure() : IoFailure{IoProblem::InputChanged, {}};
        return Outcome::ReadError;
    }
    const std::optional<Outcome> failure = CommitOutput(good, output);
    if (failure) {
        why = WhyFailed(*failure, good, output);
    }
    return failure;
}

} // namespace

std::string ModelFileName(std::string_view model)
{
    std::string name;
    for (const char c : model.substr(0, kLongestModelName)) {
        name += KeptInName(c) ? c : '_';
    }
    // Names that the file systems take apart: none that hides the file or
    // that Windows would cut.
    const auto first = name.find_first_not_of(" ._");
    const auto last = name.find_last_not_of(" .");
    if (first == std::string::npos || name.find_first_not_of('_') == std::string::npos) {
        return {};
    }
    return name.substr(first, last - first + 1);
}

GoodPhotoStore GoodPhotoStore::ForFile(const std::string& camfFile)
{
    return GoodPhotoStore(camfFile, camfFile == DefaultCamfFile());
}

bool GoodPhotoStore::MakePlace(FileSystem& fs) const
{
    const std::string_view folder = SplitPath(camfFile_).folder;
    return folder.empty() || fs.MakeFolders(std::string(folder));
}

std::string GoodPhotoStore::FileFor(Lent kind, std::string_view model) const
{
    const std::string name = ModelFileName(model);
    if (name.empty()) {
        return {};
    }
    const KindInfo info = InfoOf(kind);
    const std::string_view folder = SplitPath(camfFile_).folder;
    const std::string file = std::string(info.prefix) + name + std::string(info.suffix);
    return folder.empty() ? file : JoinPath(folder, file);
}

GoodPhotoStore::Saved GoodPhotoStore::Save(Lent kind, InputFile& good, uint64_t offset, uint64_t length,
                                           const std::string& model, FileSystem& fs) const
{
    Saved saved;
    const std::string own = byModel_ ? FileFor(kind, model) : std::string();
    if (byModel_) {
        const std::optional<std::string> before = LastCamera(kind, fs);
        if (before && (before->empty() || *before != ModelFileName(model))) {
            saved.replaced = *before;
        }
    }
    // The model's own first: the camera-info file then never holds a
    // camera whose own file is missing.
    if (!own.empty()) {
        saved.failure = SaveCopy(good, offset, length, own, fs, saved.why);
    }
    if (!saved.failure) {
        saved.failure = SaveCopy(good, offset, length, camfFile_, fs, saved.why);
    }
    return saved;
}

GoodPhotoStore::Found GoodPhotoStore::Find(Lent kind, const std::string& model, FileSystem& fs) const
{
    // A model that gives no name to keep its information under is as good
    // as none.
    const std::string own = byModel_ ? FileFor(kind, model) : std::string();
    if (own.empty()) {
        return {camfFile_, false};
    }
    if (fs.FileExists(own)) {
        return {own, false};
    }
    if (Cameras(kind, fs).empty() && fs.FileExists(camfFile_)) {
        return {camfFile_, true};
    }
    return {};
}

GoodPhotoStore::Lending GoodPhotoStore::Lend(Lent kind, const std::string& model, FileSystem& fs,
                                             Generation generation) const
{
    Lending lending;
    const Found found = Find(kind, model, fs);
    lending.problem.model = model;
    lending.problem.file = found.file.empty() ? FileFor(kind, model) : found.file;
    if (found.file.empty()) {
        return lending;
    }
    lending.file = found.file;
    lending.unknownCamera = found.unknownCamera;
    const Measured measured = Measure(kind, found.file, fs, generation);
    lending.problem.kind = measured.fault;
    lending.problem.mismatch = measured.mismatch;
    lending.unreadable = measured.unreadable;
    lending.size = measured.size;
    return lending;
}

std::vector<std::string> GoodPhotoStore::Cameras(Lent kind, FileSystem& fs) const
{
    const KindInfo info = InfoOf(kind);
    FolderContents contents = fs.ListFolder(FolderOf(camfFile_));
    std::sort(contents.entries.begin(), contents.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
    std::vector<std::string> models;
    for (const FolderEntry& entry : contents.entries) {
        if (entry.Target != EntryKind::File) {
            continue;
        }
        if (std::optional<std::string> model = ModelOfName(info, entry.Name)) {
            models.push_back(std::move(*model));
        }
    }
    return models;
}

std::optional<std::string> GoodPhotoStore::LastCamera(Lent kind, FileSystem& fs) const
{
    InputFile saved(fs);
    if (!saved.Open(camfFile_)) {
        return std::nullopt;
    }
    const KindInfo info = InfoOf(kind);
    const std::string folder = FolderOf(camfFile_);
    for (const std::string& model : Cameras(kind, fs)) {
        InputFile own(fs);
        if (own.Open(JoinPath(folder, std::string(info.prefix) + model + std::string(info.suffix))) &&
            SameBytes(saved, own)) {
            return model;
        }
    }
    return std::string();
}

GoodPhotoStore::Measured GoodPhotoStore::Measure(Lent kind, const std::string& file, FileSystem& fs,
                                                 Generation generation)
{
    const KindInfo info = InfoOf(kind);
    Measured measured;
    InputFile probe(fs);
    if (!probe.Open(file)) {
        return measured;
    }
    // A file of anything else would be spliced in as the photo's own
    // section and break it for every reader.
    std::vector<uint8_t> header(static_cast<size_t>(info.headerSize));
    probe.Seek(0);
    if (FileLength(probe) >= info.headerSize && probe.Read(header.data(), header.size()) != header.size()) {
        measured.unreadable = probe.Failure();
    } else if (FileLength(probe) < info.headerSize || header[0] != 'S' || header[1] != 'E' || header[2] != 'C' ||
               header[3] != static_cast<uint8_t>(info.section)) {
        measured.fault = CameraInfoProblem::Kind::NotCameraInfo;
    } else if (const uint32_t type = U32LE(header.data() + CamfTypeOffset); !CamfFits(generation, type)) {
        // Another generation's would be spliced in as the photo's own, and
        // no reader decodes its raw image with it.
        measured.fault = CameraInfoProblem::Kind::OtherGeneration;
        measured.mismatch = {type, generation};
    } else {
        measured.size = FileLength(probe);
    }
    return measured;
}

} // namespace tamberlin

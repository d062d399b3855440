/*
 * Implements the drive, folder and file lists, which read through a replaceable FolderSource that
 * defaults to the system's own. Shared by these lists are the chosen source, the drive list as
 * last read, and the folder last visited on each drive; choosing a new source clears the last two.
 * Folder and file names are read on detached threads through StartReading. A generation counter
 * lets only the newest reading's names reach the list, and two timers add notices while it waits.
 * The folder list shows the steps from the drive's root down to the current folder, then its
 * subfolders. The file list shows names and a selection, which a refresh keeps while the name is
 * still there.
 */
#include "ui/toolkit/FileControls.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/Drives.h"
#include "core/files/Paths.h"
#include "core/Platform.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"
#include "ui/toolkit/PathNames.h"

namespace tamberlin::ui {

namespace {

namespace fs = std::filesystem;

bool IsRoot(const std::string& path)
{
    const fs::path p = ToPath(path);
    // True when the path is nothing but its root, such as "/".
    return p.has_root_path() && p == p.root_path();
}

// Absolute, without "." or "..", and without a trailing separator but at a
// root.
std::string Normalized(const std::string& folder)
{
    // lexically_normal keeps a trailing separator, so "/home/x/../y/" becomes "/home/y/", and the
    // loop then strips it to "/home/y". A root such as "/" keeps its separator.
    std::string clean = FromPath(ToPath(folder).lexically_normal());
    while (clean.size() > 1 && IsPathSeparator(clean.back()) && !IsRoot(clean)) {
        clean.pop_back();
    }
    return clean;
}

bool IsUnder(const std::string& path, const std::string& root)
{
    // A prefix match that must end at a name boundary. "/media/card/DCIM" is under "/media/card",
    // but "/media/cards" is not. A root that ends in a separator, such as "/", covers every path
    // that starts with it.
    if (path.compare(0, root.size(), root) != 0) {
        return false;
    }
    return path.size() == root.size() || IsPathSeparator(root.back()) || IsPathSeparator(path[root.size()]);
}

std::string Parent(const std::string& path) { return FromPath(ToPath(path).parent_path()); }

std::string LastName(const std::string& path) { return FromPath(ToPath(path).filename()); }

// One separator between them, never two: a drive's root ends in one
// already, and the selected file's path is what Extract File works on.
std::string Joined(const std::string& folder, const std::string& name)
{
    // For example, "/" and "a" give "/a", while "/home" and "a" give "/home/a".
    return !folder.empty() && IsPathSeparator(folder.back()) ? folder + name : folder + kPathSeparator + name;
}

// Folder names in the order a user reads them: letters before case.
bool ReadingOrder(const std::string& a, const std::string& b)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    // Names are compared without regard to case first, and raw bytes break ties only when the
    // names are equal ignoring case. This keeps the order strict: "apple" comes before "Banana",
    // and "Apple" before "apple".
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](char x, char y) { return lower(x) < lower(y); });
    const bool more = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                   [&](char x, char y) { return lower(x) < lower(y); });
    return less || (!more && a < b);
}

class SystemSource final : public FolderSource {
public:
    std::vector<DriveInfo> Drives() override
    {
        std::vector<DriveInfo> drives;
        for (const Drive& drive : ListDrives()) {
            // Only the root, label and removable flag are carried over.
            drives.push_back({drive.root, drive.label, drive.removable});
        }
        return drives;
    }

    // Through the library's file layer, which takes paths of any length.
    FolderNames Subfolders(const std::string& folder) override
    {
        FolderNames result;
        const FolderContents contents = RealFileSystem().ListFolder(folder);
        for (const FolderEntry& entry : contents.entries) {
            // Hidden folders stay hidden, as file managers show them.
            if (!entry.Name.empty() && entry.Name[0] != '.' && entry.Target == EntryKind::Folder) {
                result.names.push_back(entry.Name);
            }
        }
        // A failed listing still returns the names read before the failure, with complete set to
        // false.
        result.complete = !contents.failure.has_value();
        std::sort(result.names.begin(), result.names.end(), ReadingOrder);
        return result;
    }

    // The user's photos, rather than the folder the program was started
    // in: from the Start menu, that is the program's own.
    std::string StartFolder() override
    {
        // Tries the pictures folder first, then the current directory, and finally a lone
        // separator when even that cannot be read.
        if (std::string pictures = UserPicturesFolder(); !pictures.empty()) {
            return pictures;
        }
        std::error_code error;
        const fs::path current = fs::current_path(error);
        return error ? std::string(1, kPathSeparator) : FromPath(current);
    }
};

std::shared_ptr<FolderSource>& ChosenSource()
{
    // Stays empty until UseFolderSource sets it, which means the system source is used.
    static std::shared_ptr<FolderSource> source;
    return source;
}

// What a reading holds on to: the chosen source, or the system's, which
// lives as long as the program.
std::shared_ptr<FolderSource> HeldSource()
{
    // The aliasing constructor with an empty owner gives a pointer to the static system source
    // that owns nothing. A chosen source is shared, so a detached read keeps it alive even after
    // another source is chosen.
    return ChosenSource() ? ChosenSource()
                          : std::shared_ptr<FolderSource>(std::shared_ptr<void>(), &SystemFolderSource());
}

FolderSource& Source() { return *HeldSource(); }

// The drives as last listed: read once when first needed, and again each
// time the drive list opens.
std::vector<DriveInfo>& KnownDrives()
{
    static std::vector<DriveInfo> drives;
    // An empty list counts as not yet read, so a source with no drives is asked again on every
    // call.
    if (drives.empty()) {
        drives = Source().Drives();
    }
    return drives;
}

// The folder last visited on each drive, for the whole run.
std::map<std::string, std::string>& Visited()
{
    static std::map<std::string, std::string> folders;
    return folders;
}

std::string CurrentFolderOf(const std::string& drive)
{
    auto& visited = Visited();
    if (const auto it = visited.find(drive); it != visited.end()) {
        return it->second;
    }
    // On a drive's first visit, the start folder is used when it lies on that drive; otherwise the
    // drive's root is.
    const std::string start = Normalized(Source().StartFolder());
    return DriveOf(KnownDrives(), start) == drive ? start : drive;
}

std::string DriveOfPath(const std::string& path) { return DriveOf(KnownDrives(), path); }

// The folders from the drive's root down to folder.
std::vector<std::string> Steps(const std::string& folder)
{
    const std::string drive = DriveOfPath(folder);
    std::vector<std::string> steps;
    // Walks up from the folder and puts each parent in front. For example, "/media/card/DCIM/100"
    // on drive "/media/card" gives "/media/card", "/media/card/DCIM", "/media/card/DCIM/100". The
    // walk stops at the drive, at a file-system root, on leaving the drive, or at a path that is
    // its own parent.
    for (std::string path = folder;; path = Parent(path)) {
        steps.insert(steps.begin(), path);
        if (path == drive || IsRoot(path) || !IsUnder(path, drive) || Parent(path) == path) {
            break;
        }
    }
    return steps;
}

const char* NoticeText(int notice)
{
    // Notice codes: 1 means reading, 2 means not answering, 3 means unreadable, and any other
    // value means no notice.
    switch (notice) {
    case 1:
        return kReadingText;
    case 2:
        return kNotAnsweringText;
    case 3:
        return kUnreadableText;
    default:
        return nullptr;
    }
}

// Starts reading a folder on a thread of its own. Meanwhile the list notes
// that it is reading, and later that the folder does not answer; the names
// arrive on the GUI thread, unless a newer reading has begun or the list is
// gone by then.
void StartReading(const std::shared_ptr<int>& generation, Timer& soon, Timer& later,
                  const std::function<void(int)>& note, std::function<FolderNames()> read,
                  std::function<void(FolderNames)> arrive)
{
    // Bumping the counter makes any reading still under way stale. The weak pointer lets a posted
    // result see whether the list, the only owner of the counter, still exists.
    const int current = ++*generation;
    const std::weak_ptr<int> alive = generation;
    // Timer::Start stops a timer that is still running first, so a new reading replaces the
    // previous reading's pending notices.
    soon.Start(kReadingNoticeMs, [note] { note(1); });
    later.Start(kNotAnsweringMs, [note] { note(2); });
    StartDetached([alive, current, read = std::move(read), arrive = std::move(arrive)] {
        // Runs on the detached thread. If read never returns, nothing arrives, and the
        // not-answering notice stays.
        FolderNames names = read();
        PostToGui([alive, current, arrive, names = std::move(names)]() mutable {
            if (const auto latest = alive.lock(); latest && *latest == current) {
                arrive(std::move(names));
            }
        });
    });
}

} // namespace

FolderSource& SystemFolderSource()
{
    static SystemSource source;
    return source;
}

void UseFolderSource(std::shared_ptr<FolderSource> source)
{
    // Clearing the caches makes the next lookup list the new source's drives and forget the
    // folders visited under the old one.
    ChosenSource() = std::move(source);
    KnownDrives().clear();
    Visited().clear();
}

void UseFolderSource(FolderSource* source)
{
    // Owns nothing, so the caller must keep the source alive while it is in use.
    UseFolderSource(std::shared_ptr<FolderSource>(std::shared_ptr<void>(), source));
}

void UseFolderSource(std::nullptr_t) { UseFolderSource(std::shared_ptr<FolderSource>()); }

std::string DriveOf(const std::vector<DriveInfo>& drives, const std::string& path)
{
    const DriveInfo* best = nullptr;
    for (const DriveInfo& drive : drives) {
        // The longest matching root wins: with drives "/" and "/media/card", the path
        // "/media/card/DCIM" belongs to "/media/card". With no match, the first drive is used;
        // with no drives, the result is an empty string.
        if (IsUnder(path, drive.root) && (best == nullptr || drive.root.size() > best->root.size())) {
            best = &drive;
        }
    }
    if (best != nullptr) {
        return best->root;
    }
    return drives.empty() ? std::string() : drives.front().root;
}

// The drive list ----------------------------------------------------------

DriveComboBox::DriveComboBox(Container& parent, std::string name) : Control(&parent, std::move(name))
{
    Attach(backend::CreateControl(backend::Kind::DriveCombo, parent.Native(), *this));
}

void DriveComboBox::Refresh()
{
    const std::string before = Drive();
    drives_ = Source().Drives();
    // Updating the shared drive list makes the folder and file lists resolve drives against the
    // same list.
    KnownDrives() = drives_;
    // The first fill selects the start folder's drive. Later fills keep the previous drive, fall
    // back to the first drive when it is gone, and select -1 when there are none.
    const std::string wanted = before.empty() ? DriveOf(drives_, Normalized(Source().StartFolder())) : before;
    const auto found =
        std::find_if(drives_.begin(), drives_.end(), [&](const DriveInfo& d) { return d.root == wanted; });
    selected_ = found != drives_.end() ? static_cast<int>(found - drives_.begin()) : drives_.empty() ? -1 : 0;
    backend::SetDrives(Native(), drives_, selected_);
    // A card taken out takes its drive with it: the lists follow.
    if (!before.empty() && Drive() != before) {
        CallHandler(OnChange);
    }
}

std::string DriveComboBox::Drive() const
{
    return selected_ >= 0 && selected_ < static_cast<int>(drives_.size()) ? drives_[static_cast<size_t>(selected_)].root
                                                                          : std::string();
}

void DriveComboBox::SetDrive(const std::string& root)
{
    // Fills the list on first use. A root that is not listed is ignored, and OnChange fires only
    // when the selection actually moves.
    if (drives_.empty()) {
        Refresh();
    }
    const auto found = std::find_if(drives_.begin(), drives_.end(), [&](const DriveInfo& d) { return d.root == root; });
    if (found == drives_.end()) {
        return;
    }
    const int index = static_cast<int>(found - drives_.begin());
    if (index != selected_) {
        selected_ = index;
        backend::SelectLine(Native(), selected_);
        CallHandler(OnChange);
    }
}

void DriveComboBox::Choose(int index)
{
    if (index < 0 || index >= static_cast<int>(drives_.size())) {
        return;
    }
    // When the user chooses, OnChange fires only for a different drive, but OnClick fires every
    // time, after it.
    const bool changed = index != selected_;
    selected_ = index;
    backend::SelectLine(Native(), selected_);
    if (changed) {
        CallHandler(OnChange);
    }
    CallHandler(OnClick);
}

void DriveComboBox::NativePopupOpening() { Refresh(); } // cards come and go

void DriveComboBox::NativeChoose(int index) { Choose(index); }

// The folder list ---------------------------------------------------------

DirectoryListBox::DirectoryListBox(Container& parent, std::string name, int itemHeight)
    : Control(&parent, std::move(name)), itemHeight_(itemHeight), generation_(std::make_shared<int>(0))
{
    Attach(backend::CreateControl(backend::Kind::DirectoryList, parent.Native(), *this));
}

std::string DirectoryListBox::Drive() const { return DriveOfPath(directory_); }

void DirectoryListBox::SetDrive(const std::string& root) { SetDirectory(CurrentFolderOf(root)); }

void DirectoryListBox::SetDirectory(const std::string& folder)
{
    directory_ = Normalized(folder);
    // The normalized folder is remembered as this drive's last visit. OnChange fires at once,
    // before any names arrive.
    Visited()[Drive()] = directory_;
    Read();
    CallHandler(OnChange);
}

void DirectoryListBox::Read()
{
    // The steps appear at once, so the path is shown while the subfolders load.
    steps_ = Steps(directory_);
    folders_.clear();
    reading_ = true;
    notice_ = 0;
    ShowLines();
    StartReading(
        generation_, readingNotice_, silentNotice_,
        [this](int notice) {
            notice_ = notice;
            ShowLines();
        },
        [source = HeldSource(), folder = directory_] { return source->Subfolders(folder); },
        [this](FolderNames names) { Arrived(std::move(names)); });
}

void DirectoryListBox::Arrived(FolderNames names)
{
    readingNotice_.Stop();
    silentNotice_.Stop();
    reading_ = false;
    folders_ = std::move(names.names);
    // The unreadable notice appears only when the reading failed and found nothing. A partial list
    // is shown without a notice.
    notice_ = !names.complete && folders_.empty() ? 3 : 0;
    ShowLines();
}

void DirectoryListBox::ShowLines()
{
    lines_.clear();
    paths_.clear();
    int depth = 0;
    for (const std::string& step : steps_) {
        lines_.push_back({depth == 0 ? step : LastName(step), ListLine::Kind::OpenFolder, depth});
        paths_.push_back(step);
        ++depth;
    }
    for (const std::string& name : folders_) {
        lines_.push_back({name, ListLine::Kind::Folder, depth});
        paths_.push_back(Joined(directory_, name));
    }
    if (const char* notice = NoticeText(notice_)) {
        lines_.push_back({notice, ListLine::Kind::Notice, depth});
        // The notice line gets an empty path, which Open ignores.
        paths_.emplace_back();
    }
    backend::SetLines(Native(), lines_, static_cast<int>(steps_.size()) - 1, itemHeight_);
}

void DirectoryListBox::Open(int index)
{
    if (index >= 0 && index < static_cast<int>(paths_.size()) && !paths_[static_cast<size_t>(index)].empty()) {
        SetDirectory(paths_[static_cast<size_t>(index)]);
    }
}

void DirectoryListBox::NativeActivate(int index) { Open(index); }

// The file list -----------------------------------------------------------

FileListBox::FileListBox(Container& parent, std::string name, int itemHeight, Lister lister)
    : FileListBox(parent, std::move(name), itemHeight,
                  Reader([lister = std::move(lister)](const std::string& folder) -> std::function<FolderNames()> {
                      // The lister is wrapped so that the folder is bound when the reading starts
                      // and the lister runs on the reading thread.
                      return [lister, folder] { return lister(folder); };
                  }))
{
}

FileListBox::FileListBox(Container& parent, std::string name, int itemHeight, Reader reader)
    : Control(&parent, std::move(name)), itemHeight_(itemHeight), reader_(std::move(reader)),
      generation_(std::make_shared<int>(0))
{
    Attach(backend::CreateControl(backend::Kind::FileList, parent.Native(), *this));
}

std::string FileListBox::Drive() const { return DriveOfPath(directory_); }

void FileListBox::SetDrive(const std::string& root) { SetDirectory(CurrentFolderOf(root)); }

void FileListBox::SetDirectory(const std::string& folder)
{
    directory_ = Normalized(folder);
    Read(false);
}

void FileListBox::Refresh() { Read(true); }

void FileListBox::Read(bool keepSelection)
{
    // The selected name is taken before anything is cleared, so that it can be looked for among
    // the new names.
    const std::string selectedBefore = keepSelection && selected_ >= 0 ? Name(selected_) : std::string();
    // A new folder clears the names and selection and fires OnChange at once. A refresh keeps the
    // old names shown until the new ones arrive.
    if (!keepSelection) {
        names_.clear();
        selected_ = -1;
    }
    reading_ = true;
    notice_ = 0;
    ShowLines();
    if (!keepSelection) {
        Changed();
    }
    StartReading(
        generation_, readingNotice_, silentNotice_,
        [this](int notice) {
            notice_ = notice;
            ShowLines();
        },
        reader_(directory_),
        [this, keepSelection, selectedBefore](FolderNames names) {
            Arrived(std::move(names), keepSelection, selectedBefore);
        });
}

void FileListBox::Arrived(FolderNames names, bool keepSelection, const std::string& selectedBefore)
{
    readingNotice_.Stop();
    silentNotice_.Stop();
    reading_ = false;
    const bool incomplete = !names.complete;
    names_ = std::move(names.names);
    // If a refresh finds the selected name again, its new index is selected. If the name is gone,
    // the selection becomes -1 and OnChange fires. For example, a selected "a.jpg" deleted from
    // the card loses the selection.
    const auto kept = std::find(names_.begin(), names_.end(), selectedBefore);
    selected_ =
        keepSelection && !selectedBefore.empty() && kept != names_.end() ? static_cast<int>(kept - names_.begin()) : -1;
    notice_ = incomplete && names_.empty() ? 3 : 0;
    ShowLines();
    if (!keepSelection || (!selectedBefore.empty() && selected_ < 0)) {
        Changed();
    }
    // OnRead fires after every arrival, including a refresh that changed nothing.
    CallHandler(OnRead);
}

void FileListBox::ShowLines()
{
    lines_.clear();
    for (const std::string& name : names_) {
        lines_.push_back({name, ListLine::Kind::File, 0});
    }
    if (const char* notice = NoticeText(notice_)) {
        lines_.push_back({notice, ListLine::Kind::Notice, 0});
    }
    backend::SetLines(Native(), lines_, selected_, itemHeight_);
}

std::string FileListBox::FileName() const
{
    // Empty when no file is selected.
    return selected_ < 0 ? std::string() : Joined(directory_, Name(selected_));
}

void FileListBox::Changed() { CallHandler(OnChange); }

void FileListBox::Select(int index)
{
    // Any index outside -1 to Count() - 1 clears the selection.
    if (index < -1 || index >= Count()) {
        index = -1;
    }
    if (index == selected_) {
        return;
    }
    selected_ = index;
    // The widget is told first, then OnChange runs; an unchanged index runs no handler.
    backend::SelectLine(Native(), selected_);
    Changed();
}

void FileListBox::DoubleClick(int index)
{
    // Selects the line first, so OnDblClick sees the double-clicked file as FileName().
    if (index < 0 || index >= Count()) {
        return;
    }
    Select(index);
    CallHandler(OnDblClick);
}

void FileListBox::NativeSelect(int index)
{
    // The platform already shows this selection, so it is not sent back to the widget; only
    // selected_ and OnChange follow it.
    if (index >= Count()) {
        index = -1; // a note about the reading is no file
    }
    if (index != selected_) {
        selected_ = index;
        Changed();
    }
}

void FileListBox::NativeActivate(int index) { DoubleClick(index); }

} // namespace tamberlin::ui

// The listing of a folder on the disk, with the kind of each name as cheaply
// as the file system tells it. Uses the POSIX calls only.
#include "core/posix/ListFolder.h"

#include <cerrno>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>

#include "core/files/Paths.h"
#include "core/posix/SystemError.h"

namespace tamberlin::posix {

namespace {

EntryKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Link;
    }
    return EntryKind::Other;
}

// The kind of a name as the folder's entry says it, without a call per name
// where the file system fills it in; nullopt when the name is gone.
std::optional<EntryKind> KindOfEntry(const dirent& entry, const std::string& path)
{
#if defined(DT_UNKNOWN)
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
#else
    (void)entry;
#endif
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return KindOfMode(st.st_mode);
}

} // namespace

FolderContents ListFolder(const std::string& path)
{
    FolderContents contents;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        contents.failure = Outcome::FileNotFound;
        return contents;
    }
    for (;;) {
        // readdir tells its end from its failure only through errno.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                Failing();
                contents.failure = Outcome::ReadError;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string full = JoinPath(path, name);
        const std::optional<EntryKind> kind = KindOfEntry(*entry, full);
        if (!kind) {
            continue; // gone since the listing
        }
        FolderEntry listed{std::string(name), *kind, *kind};
        if (*kind == EntryKind::Link) {
            struct stat st {};
            listed.Target = ::stat(full.c_str(), &st) == 0 ? KindOfMode(st.st_mode) : EntryKind::Link;
        }
        contents.entries.push_back(std::move(listed));
    }
    ::closedir(dir);
    return contents;
}

} // namespace tamberlin::posix

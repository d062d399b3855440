/*
 * Wraps the platform's file and folder choosers so tests can answer them. Each Execute calls the
 * installed Chooser if there is one, and otherwise the backend dialog; it stores the answer only
 * when one was given. The file pattern is expanded into every letter case when the dialog is
 * built. A chosen name that does not exist is matched to the one existing file whose extension
 * differs only in case. OpenAddress and OpenFolderInFileManager use the testing openers when they
 * are set, and otherwise the backend.
 */
#include "ui/toolkit/OpenDialog.h"

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "ui/toolkit/Backend.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/Testing.h"

namespace tamberlin::ui {

namespace {

// ASCII letters only; bytes of UTF-8 characters pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> AnyCasePatterns(const std::string& pattern)
{
    // Starts from one empty prefix, and each letter doubles the list: "*.x3f" has two letters and
    // gives "*.x3f", "*.x3F", "*.X3f" and "*.X3F".
    std::vector<std::string> patterns = {std::string()};
    for (const char c : pattern) {
        std::vector<std::string> next;
        const char lower = Lower(c);
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        for (const std::string& prefix : patterns) {
            if (lower != upper) {
                next.push_back(prefix + lower);
                next.push_back(prefix + upper);
            } else {
                next.push_back(prefix + c);
            }
        }
        patterns = std::move(next);
    }
    return patterns;
}

std::string ResolveExtensionCase(const std::string& chosen, const std::string& defaultExtension)
{
    // Through the library's file layer, which takes paths of any length.
    FileSystem& fs = RealFileSystem();
    const PathParts parts = SplitPath(chosen);
    const std::string name(parts.name);
    const std::string extension = "." + defaultExtension;
    // Left as it is when there is no default extension, the file exists, the name is no longer
    // than the extension (".X3F" alone), or it does not end in the extension in any case.
    if (defaultExtension.empty() || fs.FileExists(chosen) || name.size() <= extension.size() ||
        !SameIgnoringCase(name.substr(name.size() - extension.size()), extension)) {
        return chosen;
    }
    // "DP2.X3F" with extension "X3F" gives the stem "DP2".
    const std::string stem = name.substr(0, name.size() - extension.size());
    std::string found;
    int matches = 0;
    // A name with no folder part is looked up in the current folder.
    for (const FolderEntry& entry : fs.ListFolder(parts.folder.empty() ? "." : std::string(parts.folder)).entries) {
        const std::string& candidate = entry.Name;
        // The stem must match exactly, with the same length and the extension in any case, and
        // folders are skipped: "DP2.x3f" matches "DP2.X3F", but "dp2.x3f" does not.
        if (candidate.size() == name.size() && candidate.compare(0, stem.size(), stem) == 0 &&
            SameIgnoringCase(candidate.substr(stem.size()), extension) && entry.Target != EntryKind::Folder) {
            // Keeps the folder part as typed and replaces only the name.
            found = chosen.substr(0, chosen.size() - name.size()) + candidate;
            ++matches;
        }
    }
    // With "DP2.x3f" and "DP2.X3f" both present, neither is chosen.
    return matches == 1 ? found : chosen;
}

OpenDialog::OpenDialog(Window& owner, std::string name, std::string description, std::string pattern,
                       std::string defaultExtension)
    : owner_(owner), name_(std::move(name)), description_(std::move(description)), patterns_(AnyCasePatterns(pattern)),
      defaultExtension_(std::move(defaultExtension))
{
}

bool OpenDialog::Execute()
{
    // Passing fileName_ lets the dialog offer the name chosen last.
    const std::optional<std::string> chosen =
        chooser_ ? chooser_(*this)
                 : backend::ChooseFile(owner_.Native(), title_, description_, patterns_, defaultExtension_, fileName_);
    if (!chosen) {
        return false;
    }
    fileName_ = ResolveExtensionCase(*chosen, defaultExtension_);
    return true;
}

FolderDialog::FolderDialog(Window& owner, std::string name, std::string title)
    : owner_(owner), name_(std::move(name)), title_(std::move(title))
{
}

bool FolderDialog::Execute()
{
    const std::optional<std::string> chosen =
        chooser_ ? chooser_(*this) : backend::ChooseFolder(owner_.Native(), title_, note_, StartFolder());
    // An empty answer counts as a cancel, and folderName_ keeps the earlier folder.
    if (!chosen || chosen->empty()) {
        return false;
    }
    folderName_ = *chosen;
    return true;
}

std::string FolderDialog::StartFolder() const { return !folderName_.empty() ? folderName_ : UserPicturesFolder(); }

bool OpenAddress(const std::string& address)
{
    // A set testing opener takes the call in place of the platform.
    if (const auto& opener = testing::detail::TheAddressOpener()) {
        return opener(address);
    }
    return backend::OpenAddress(address);
}

bool OpenFolderInFileManager(const std::string& folder, const std::string& selected)
{
    if (const auto& opener = testing::detail::TheFolderOpener()) {
        return opener(folder, selected);
    }
    return backend::OpenFolder(folder, selected);
}

} // namespace tamberlin::ui

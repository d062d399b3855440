// The disk with one folder write-protected, as a card whose lock switch is
// on: every file it reads, no new file made there, with the reason the
// system gives. Other folders take files as usual.
#pragma once

#include <string>

#include "core/files/Paths.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"

namespace tamberlin::test {

class WriteProtectedFileSystem final : public ForwardingFileSystem {
public:
    WriteProtectedFileSystem(FileSystem& inner, std::string folder)
        : ForwardingFileSystem(inner), folder_(TrimTrailingSeparators(folder))
    {
    }

    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        if (TrimTrailingSeparators(SplitPath(path).folder) == folder_) {
            FailsWith(IoProblem::ReadOnly);
            return nullptr;
        }
        return inner_.Create(path);
    }
    // The folder itself is there already; none can be made in it.
    bool MakeFolders(const std::string& path) override
    {
        const bool made = path.rfind(folder_, 0) == 0 && inner_.ListFolder(path).failure;
        return made ? FailsWith(IoProblem::ReadOnly) : inner_.MakeFolders(path);
    }

private:
    std::string folder_;
};

} // namespace tamberlin::test

// A folder as a failing card or a careless copy leaves it: names with
// spaces, accents and Japanese, a name long enough to pass the old Windows
// limit of 260 characters for a path, a folder named like a raw file, a
// folder where a JPEG file would go, and whatever only the platform can
// hold (on Linux: line breaks, bytes that are not UTF-8, a pipe, links).
// The batch must give each X3F name an outcome and go on.
#pragma once

#include <map>
#include <string>

#include "support/CameraFile.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace tamberlin::test {

// A file whose only section is a preview of six bytes of fill.
inline Bytes FileWithPreview(uint8_t fill)
{
    return MakeCameraFile({.headerSize = 0,
                           .preview = Bytes(6, fill),
                           .raw = std::nullopt,
                           .camfBody = std::nullopt,
                           .propBody = std::nullopt})
        .bytes;
}

// UTF-8 names every platform holds.
inline const std::string kAccentedName = "Caf\xc3\xa9 \xc3\xa0 l'\xc3\xa9t\xc3\xa9.X3F";          // Café à l'été
inline const std::string kJapaneseName = "\xe5\x86\x99\xe7\x9c\x9f \xe3\x81\xae\xe7\x8c\xab.X3F"; // 写真 の猫
inline const std::string kLongName = std::string(236, 'L') + ".X3F";

// Lays the folder out; returns the outcome each listed name must get (a
// folder named x.X3F is not listed, so it gets none).
inline std::map<std::string, std::string> MakeAwkwardFolder(const std::string& folder)
{
    WriteFile(JoinPath(folder, "with space.X3F"), FileWithPreview(1));
    WriteFile(JoinPath(folder, kAccentedName), FileWithPreview(2));
    WriteFile(JoinPath(folder, kJapaneseName), FileWithPreview(3));
    WriteFile(JoinPath(folder, kLongName), FileWithPreview(4));
    NewFolder(JoinPath(folder, "x.X3F"));
    WriteFile(JoinPath(folder, "blocked.X3F"), FileWithPreview(4));
    NewFolder(JoinPath(folder, "blocked.JPG"));
    std::map<std::string, std::string> outcomes = {
        {"with space.X3F", "DONE"}, {kAccentedName, "DONE"},        {kJapaneseName, "DONE"},
        {kLongName, "DONE"},        {"blocked.X3F", "Write Error"},
    };
    outcomes.merge(AddPlatformAwkwardNames(folder));
    return outcomes;
}

} // namespace tamberlin::test

// The X3F files of one folder, as the batch extraction lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberlin {

// True when the name's extension is X3F in any case: cameras and card
// readers write both ".X3F" and ".x3f".
bool HasX3FExtension(std::string_view name);

// The names in folder with an X3F extension that are not folders, sorted
// byte by byte. Links are listed even when they lead nowhere, so that the
// user hears about them. nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> ListX3FNames(const std::string& folder);

} // namespace tamberlin

// Names between the library and Windows: the library speaks UTF-8, the
// system UTF-16. Names Windows allows but UTF-16 does not (an unpaired
// surrogate, which some tools write) travel as their own three-byte
// sequences, so that every name listed can be opened again. The one
// conversion of Windows code: core/win32/ and the toolkit's Win32 backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamberlin::win32 {

// UTF-16 as UTF-8; an unpaired surrogate becomes its three-byte sequence.
std::string Utf8(std::wstring_view text);

// UTF-8 as UTF-16, the three-byte sequences of surrogates included; nothing
// when the bytes are not such text (a name Windows cannot hold).
std::optional<std::wstring> Wide(std::string_view text);

// UTF-8 as UTF-16 to be shown: bytes that are no UTF-8 become replacement
// characters.
std::wstring ShownWide(std::string_view text);

// A path for the system's calls: UTF-16, and past the old limit of 260
// characters in the form that lifts it (\\?\C:\... or \\?\UNC\server\...),
// made absolute. Nothing when the path cannot be a Windows name.
std::optional<std::wstring> SystemPath(std::string_view path);

} // namespace tamberlin::win32

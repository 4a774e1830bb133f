// The shell's COM identifiers and its known folders, shared by the services
// and their tests. Include after the ports' headers (it includes WinApi.h).
#pragma once

#include <optional>

#include "ports/Path.h"
#include "win32/WinApi.h"

namespace zest::win {

// Spelled out: taking them from libuuid would link in its whole table of
// identifiers.
inline constexpr GUID kFolderLocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr GUID kFolderStartup = {
    0xB97D20BB, 0xF46A, 0x4C97, {0xBA, 0x10, 0x5E, 0x36, 0x08, 0x43, 0x08, 0x54}};
inline constexpr GUID kShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID kShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID kPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A known folder's path; nothing when the system has none for this user.
std::optional<TPath> KnownFolder(REFKNOWNFOLDERID id);

}  // namespace zest::win

// UTF-8 (the core's text) to UTF-16 (the system's text) and back, through the
// core's converter (core/Utf8.h).
#pragma once

#include <string>
#include <string_view>

#include "ports/Path.h"

namespace zest::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// A path of the system's (Windows syntax) and the wide text that a system call
// takes for a path.
TPath SystemPath(std::wstring_view utf16);
std::wstring WidePath(const TPath& path);
// The system's description of an error code, without the trailing line break.
std::string SystemMessage(unsigned long error);

}  // namespace zest::win

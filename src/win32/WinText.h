// UTF-8 (the core's text) to UTF-16 (the system's text) and back, through the
// core's converter (core/Utf8.h).
#pragma once

#include <string>
#include <string_view>

namespace zest::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The system's description of an error code, without the trailing line break.
std::string SystemMessage(unsigned long error);

}  // namespace zest::win

// The one conversion between UTF-8 (the program's text) and UTF-16 code units
// in wchar_t (the native text of Windows: its paths and every wide system
// call). Invalid input becomes U+FFFD; neither goes through the C++ library's
// locale facets.
#pragma once

#include <string>

namespace zest {

std::string Utf8FromUtf16(const std::wstring& text);
std::wstring Utf16FromUtf8(const std::string& text);

}  // namespace zest

// Paths as UTF-8 text and back. std::filesystem::path's own conversions to
// and from char text go through the locale's codecvt facets, which bring the
// whole locale machinery of the C++ library into a statically linked Windows
// executable; these convert by hand instead.
#pragma once

#include <filesystem>
#include <string>

#include "core/Utf16.h"

namespace zest {

// A path as UTF-8 text. A path that is not valid Unicode (a lone UTF-16
// surrogate) gets U+FFFD in its place; a path of bytes is taken as it is.
std::string PathText(const std::filesystem::path& path);

// A path from UTF-8 text (a file name, a relative path); an invalid byte
// becomes U+FFFD where the system's paths are UTF-16.
std::filesystem::path PathFromText(const std::string& text);

// The length of the valid UTF-8 sequence (no overlong form, surrogate or
// code point above U+10FFFF) that starts at text[i]; 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i);

// Appends the code point `c` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace zest

// Paths as UTF-8 text and back. std::filesystem::path's own conversions to
// and from char text go through the locale's codecvt facets, which bring the
// whole locale machinery of the C++ library into a statically linked Windows
// executable; these convert by hand instead (core/Utf8.h).
#pragma once

#include <filesystem>
#include <string>

namespace zest {

// A path as UTF-8 text. A path that is not valid Unicode (a lone UTF-16
// surrogate) gets U+FFFD in its place; a path of bytes is taken as it is.
std::string PathText(const std::filesystem::path& path);

// A path from UTF-8 text (a file name, a relative path); an invalid byte
// becomes U+FFFD where the system's paths are UTF-16.
std::filesystem::path PathFromText(const std::string& text);

}  // namespace zest

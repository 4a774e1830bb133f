// Paths as UTF-8 text: the ports and the core name files with this value; the
// adapters turn it into the system's form at the system call (UTF-16 on
// Windows, bytes elsewhere). Implemented in core/Path.cpp. It keeps
// std::filesystem::path out of the core: that type's
// conversions to and from char text go through the locale's codecvt facets,
// which would bring the C++ library's whole locale machinery into the
// statically linked Windows executable.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace zest {

// How a path's text is split. Posix: '/' separates and a leading '/' is the
// root. Windows: '\\' and '/' both separate, '\\' joins, and a drive ("C:")
// names the root.
enum class TPathSyntax : uint8_t { Posix, Windows };

// A path as UTF-8 text, taken as it is (no folding of "." or ".."), split the
// way its syntax says. The text of a system path that is not valid Unicode
// (a lone UTF-16 surrogate) holds U+FFFD in its place; a path of bytes is
// kept as it is.
class TPath {
public:
    TPath() = default;
    // A path from UTF-8 text (a file name, a relative or a full path).
    TPath(std::string text, TPathSyntax syntax = TPathSyntax::Posix)
        : FText(std::move(text)), FSyntax(syntax) {}
    TPath(const char* text, TPathSyntax syntax = TPathSyntax::Posix)
        : TPath(std::string(text), syntax) {}
    // From another type whose value converts to UTF-8 text (on POSIX
    // systems, std::filesystem::path: its native text).
    template <typename T>
    requires(std::is_convertible_v<const T&, std::string> &&
             !std::is_convertible_v<const T&, const char*> && !std::is_same_v<T, std::string>)
        TPath(const T& text, TPathSyntax syntax = TPathSyntax::Posix)
        : TPath(static_cast<std::string>(text), syntax) {}

    const std::string& Text() const { return FText; }
    TPathSyntax Syntax() const { return FSyntax; }
    bool Empty() const { return FText.empty(); }

    // `name` below this path, one separator between them; a rooted `name`
    // (absolute, or with a drive or root of its own) stands for itself.
    // Keeps this path's syntax.
    TPath operator/(const TPath& name) const;
    // Appends text to the last name ("settings.json" += ".bad").
    TPath& operator+=(const std::string& text) {
        FText += text;
        return *this;
    }
    // The path without its last name and the separators before it; a root
    // ("/", "C:\\") is its own parent, a single name has the empty parent.
    // A path that ends with a separator has an empty last name: its parent
    // is the path without that separator.
    TPath Parent() const;
    // The last name; empty for a root or a path that ends with a separator.
    std::string FileName() const;
    // The last name without its extension (the text from its last '.' on,
    // unless that '.' starts the name).
    std::string Stem() const;

    // Paths are equal when their names are: runs of separators count as one
    // and, in the Windows syntax, '/' as '\\'.
    friend bool operator==(const TPath& a, const TPath& b) { return a.Key() == b.Key(); }
    friend std::strong_ordering operator<=>(const TPath& a, const TPath& b) {
        return a.Key() <=> b.Key();
    }

private:
    bool IsSeparator(char c) const;
    // The length of the root: drive or share, then the separator after it.
    size_t RootLength() const;
    // The length of the root's drive or share part alone.
    size_t RootNameLength() const;
    // Where the last name starts.
    size_t FileNameStart() const;
    // The text compared by the operators.
    std::string Key() const;

    std::string FText;
    TPathSyntax FSyntax = TPathSyntax::Posix;
};

}  // namespace zest

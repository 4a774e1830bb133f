/*
 * Cuts and joins paths purely as text, under Windows or POSIX rules, without asking the file
 * system. RootNameLength, RootLength and FileNameStart give offsets into the text, each resting on
 * the one before, and joining, Parent and FileName cut at them. A joined path keeps the left
 * operand's syntax.
 */
#include "ports/Path.h"

namespace zest {

bool TPath::IsSeparator(char c) const {
    return c == '/' || (FSyntax == TPathSyntax::Windows && c == '\\');
}

size_t TPath::RootNameLength() const {
    if (FSyntax != TPathSyntax::Windows || FText.size() < 2) return 0;
    // Any ASCII character except a separator counts as a drive, not only a letter.
    const auto byte = static_cast<unsigned char>(FText[0]);
    // Only a drive: as in the C++ library that the program used before, a
    // share's "\\server" is a root separator and a name.
    return FText[1] == ':' && byte < 0x80 && !IsSeparator(FText[0]) ? 2 : 0;
}

size_t TPath::RootLength() const {
    // On Windows "C:\a" gives 3, "C:a" gives 2 and "\a" gives 1.
    const size_t name = RootNameLength();
    return name < FText.size() && IsSeparator(FText[name]) ? name + 1 : name;
}

size_t TPath::FileNameStart() const {
    const size_t root = RootLength();
    size_t start = FText.size();
    while (start > root && !IsSeparator(FText[start - 1])) --start;
    return start;
}

TPath TPath::operator/(const TPath& name) const {
    // The name is read the way this path reads its names.
    TPath added = name;
    added.FSyntax = FSyntax;
    if (added.RootNameLength() > 0 || (FSyntax == TPathSyntax::Posix && added.RootLength() > 0))
        return added;
    // Only Windows syntax gets here: "C:\a" joined with "\b" keeps the drive alone and gives
    // "C:\b".
    if (added.RootLength() > 0)
        return TPath(FText.substr(0, RootNameLength()) + added.FText, FSyntax);
    if (FText.empty()) return added;
    // "C:" with "a" must stay "C:a", relative to the drive's current folder; a separator would
    // make it start at the root.
    const bool bareDrive = RootNameLength() == 2 && FText.size() == 2;
    if (IsSeparator(FText.back()) || bareDrive) return TPath(FText + added.FText, FSyntax);
    const char separator = FSyntax == TPathSyntax::Windows ? '\\' : '/';
    return TPath(FText + separator + added.FText, FSyntax);
}

TPath TPath::Parent() const {
    const size_t root = RootLength();
    if (FText.size() <= root) return *this;
    // The root is never cut: "/a/b" gives "/a", but "/a" gives "/".
    size_t end = FileNameStart();
    while (end > root && IsSeparator(FText[end - 1])) --end;
    return TPath(FText.substr(0, end), FSyntax);
}

std::string TPath::FileName() const { return FText.substr(FileNameStart()); }

std::string TPath::Stem() const {
    const std::string name = FileName();
    if (name == "." || name == "..") return name;
    const size_t dot = name.rfind('.');
    // A leading dot starts no extension, so ".rc" stays whole, while "a.tar.gz" gives "a.tar".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string TPath::Key() const {
    std::string key;
    key.reserve(FText.size());
    for (size_t i = 0; i < FText.size(); ++i) {
        const char c = IsSeparator(FText[i]) ? '/' : FText[i];
        if (c == '/' && !key.empty() && key.back() == '/') continue;
        key += c;
    }
    return key;
}

}  // namespace zest

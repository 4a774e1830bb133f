// The core's path value: join, parent, file name, stem and comparison in
// both syntaxes. Where a syntax is the system's own, every answer is also
// checked against std::filesystem::path, whose behaviour the value keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ports/Path.h"

namespace zest {
namespace {

constexpr auto kPosix = TPathSyntax::Posix;
constexpr auto kWindows = TPathSyntax::Windows;

// Settled at compile time from the library's own separator. It picks the rows that can also be run
// through std::filesystem::path.
constexpr TPathSyntax kSystemSyntax =
    std::filesystem::path::preferred_separator == '\\' ? kWindows : kPosix;

// One path with the three parts expected from it. Parent, file name and stem are written out in
// full, since they do not always add up to the text again: "/a//b" loses a separator.
struct TSplitCase {
    TPathSyntax Syntax;
    const char* Text;
    const char* Parent;
    const char* FileName;
    const char* Stem;
};

// The stem ends at the last dot, so "archive.tar.gz" gives "archive.tar", but a leading dot as in
// ".profile" starts no extension. A trailing separator means an empty file name, and the parent is
// then the same path without it. A root is its own parent, so a loop going up through Parent must
// stop when the text no longer changes. "\\\\server" splits into "\\" and "server": its two
// leading separators count as one run.
const TSplitCase kSplitCases[] = {
    {kPosix, "/opt/zestwatch/zestwatch", "/opt/zestwatch", "zestwatch", "zestwatch"},
    {kPosix, "/home/u/.config/settings.json", "/home/u/.config", "settings.json", "settings"},
    {kPosix, "/zestwatch", "/", "zestwatch", "zestwatch"},
    {kPosix, "/", "/", "", ""},
    {kPosix, "", "", "", ""},
    {kPosix, "settings.json", "", "settings.json", "settings"},
    {kPosix, "/a//b", "/a", "b", "b"},
    {kPosix, "/a/b/", "/a/b", "", ""},
    {kPosix, "/a/.profile", "/a", ".profile", ".profile"},
    {kPosix, "/a/archive.tar.gz", "/a", "archive.tar.gz", "archive.tar"},
    {kPosix, "/a/..", "/a", "..", ".."},
    // A backslash is part of a name on POSIX.
    {kPosix, "/a/b\\c", "/a", "b\\c", "b\\c"},
    {kWindows, "C:\\Program Files\\Zestwatch\\Zestwatch.exe", "C:\\Program Files\\Zestwatch",
     "Zestwatch.exe", "Zestwatch"},
    {kWindows, "C:\\Zestwatch.exe", "C:\\", "Zestwatch.exe", "Zestwatch"},
    {kWindows, "C:\\", "C:\\", "", ""},
    {kWindows, "C:", "C:", "", ""},
    {kWindows, "C:name", "C:", "name", "name"},
    {kWindows, "C:/Users/u/settings.json", "C:/Users/u", "settings.json", "settings"},
    {kWindows, "C:\\a\\\\b", "C:\\a", "b", "b"},
    {kWindows, "C:\\a\\b\\", "C:\\a\\b", "", ""},
    {kWindows, "\\\\server\\share\\file.txt", "\\\\server\\share", "file.txt", "file"},
    {kWindows, "\\\\server\\file.txt", "\\\\server", "file.txt", "file"},
    {kWindows, "\\\\server", "\\", "server", "server"},
};

TEST(Path, SplitsIntoParentFileNameAndStem) {
    for (const auto& c : kSplitCases) {
        const TPath path(c.Text, c.Syntax);
        EXPECT_EQ(path.Parent().Text(), c.Parent) << c.Text;
        // The parent has to carry the syntax on, or the next split or join on it would go by the
        // other separator rules.
        EXPECT_EQ(path.Parent().Syntax(), c.Syntax) << c.Text;
        EXPECT_EQ(path.FileName(), c.FileName) << c.Text;
        EXPECT_EQ(path.Stem(), c.Stem) << c.Text;
        // The library knows only the running system's syntax, so rows in the other one are checked
        // against the table alone.
        if (c.Syntax != kSystemSyntax) continue;
        const std::filesystem::path library(c.Text);
        EXPECT_EQ(library.parent_path().string(), c.Parent) << c.Text;
        EXPECT_EQ(library.filename().string(), c.FileName) << c.Text;
        EXPECT_EQ(library.stem().string(), c.Stem) << c.Text;
    }
}

struct TJoinCase {
    TPathSyntax Syntax;
    const char* Folder;
    const char* Name;
    const char* Joined;
};

// A separator is put in only where one is needed: not after an empty folder, nor after one that
// already ends in a separator, nor after a bare drive, where "C:" and "Zestwatch" give
// "C:Zestwatch". A name that is itself absolute replaces the folder, as "/etc/xdg" does. On
// Windows a name that starts with a separator but has no drive keeps the folder's drive, so
// "C:\\a" and "\\b" give "C:\\b".
const TJoinCase kJoinCases[] = {
    {kPosix, "/home/u/.config", "zestwatch", "/home/u/.config/zestwatch"},
    {kPosix, "/home/u/.config/", "zestwatch", "/home/u/.config/zestwatch"},
    {kPosix, "/", "zestwatch", "/zestwatch"},
    {kPosix, "", "settings.json", "settings.json"},
    {kPosix, "config", "a/b", "config/a/b"},
    {kPosix, "/home/u", "/etc/xdg", "/etc/xdg"},
    {kWindows, "C:\\Users\\u\\AppData\\Local", "Zestwatch",
     "C:\\Users\\u\\AppData\\Local\\Zestwatch"},
    {kWindows, "C:\\", "Zestwatch", "C:\\Zestwatch"},
    {kWindows, "C:", "Zestwatch", "C:Zestwatch"},
    {kWindows, "C:/Users/", "u", "C:/Users/u"},
    {kWindows, "", "settings.json", "settings.json"},
    {kWindows, "C:\\a", "D:\\b", "D:\\b"},
    {kWindows, "C:\\a", "\\b", "C:\\b"},
};

TEST(Path, JoinsANameBelowAFolderInTheFoldersSyntax) {
    for (const auto& c : kJoinCases) {
        const TPath joined = TPath(c.Folder, c.Syntax) / c.Name;
        EXPECT_EQ(joined.Text(), c.Joined) << c.Folder << " / " << c.Name;
        EXPECT_EQ(joined.Syntax(), c.Syntax) << c.Folder << " / " << c.Name;
        if (c.Syntax != kSystemSyntax) continue;
        EXPECT_EQ((std::filesystem::path(c.Folder) / c.Name).string(), c.Joined)
            << c.Folder << " / " << c.Name;
    }
}

TEST(Path, AppendedTextExtendsTheLastName) {
    TPath file("C:\\Users\\u\\settings.json", kWindows);
    // Unlike a join, += puts no separator in between, so the suffix becomes part of the file name
    // and the file stays in its folder.
    file += ".bad-20240131-093005";
    EXPECT_EQ(file.Text(), "C:\\Users\\u\\settings.json.bad-20240131-093005");
    EXPECT_EQ(file.FileName(), "settings.json.bad-20240131-093005");
}

struct TCompareCase {
    TPathSyntax Syntax;
    const char* A;
    const char* B;
    bool Equal;
};

// Runs of separators count as one, and on Windows the two kinds of slash are equal. A trailing
// separator still matters, because it adds an empty last name: "/a/b/" differs from "/a/b". The
// POSIX rows also tell upper case from lower.
const TCompareCase kCompareCases[] = {
    {kPosix, "/a/b", "/a/b", true},
    {kPosix, "/a//b", "/a/b", true},
    {kPosix, "/a/b/", "/a/b", false},
    {kPosix, "/a\\b", "/a/b", false},
    {kPosix, "/a/B", "/a/b", false},
    {kWindows, "C:\\a\\b", "C:/a/b", true},
    {kWindows, "C:\\a\\\\b", "C:\\a\\b", true},
    {kWindows, "C:\\a\\b\\", "C:\\a\\b", false},
    {kWindows, "\\\\server\\share", "\\server\\share", true},
};

TEST(Path, ComparesNamesWithRunsOfSeparatorsAsOne) {
    for (const auto& c : kCompareCases) {
        const TPath a(c.A, c.Syntax), b(c.B, c.Syntax);
        EXPECT_EQ(a == b, c.Equal) << c.A << " == " << c.B;
        // Both operators are checked, since sorted containers go by the order and plain
        // comparisons by equality, and the two must agree.
        EXPECT_EQ((a <=> b) == 0, c.Equal) << c.A << " <=> " << c.B;
        if (c.Syntax != kSystemSyntax) continue;
        EXPECT_EQ(std::filesystem::path(c.A) == std::filesystem::path(c.B), c.Equal)
            << c.A << " == " << c.B;
    }
}

TEST(Path, KeepsNonAsciiNamesAsUtf8) {
    // "Zoë" and "日本" as folder names, an emoji in the file name.
    const std::string folder = "/home/Zo\xC3\xAB/\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string name = "\xF0\x9F\x8D\x8B.json";
    const TPath file = TPath(folder) / name;
    // No syntax was given above, so this also fixes that the default one joins with '/'.
    EXPECT_EQ(file.Text(), folder + "/" + name);
    EXPECT_EQ(file.Parent().Text(), folder);
    // The cut falls at the dot, so all four bytes of the emoji stay together.
    EXPECT_EQ(file.Stem(), "\xF0\x9F\x8D\x8B");
}

}  // namespace
}  // namespace zest

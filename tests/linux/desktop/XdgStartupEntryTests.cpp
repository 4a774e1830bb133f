// The XDG autostart entry: real files, read back and launched by GLib (the
// launcher of GNOME-style sessions), checked by desktop-file-validate.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "TestProcess.h"
#include "linux/XdgStartupEntry.h"

namespace zest::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so this can be used in failure messages
// whether or not the file exists.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Splits each line at its first '=', so a value may hold more of them. Groups are ignored, blanks
// are kept and a repeated key keeps its last value, which suffices for the text that EntryText
// makes; values stay escaped as they stand in the file.
std::map<std::string, std::string> Keys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// The names in `folder` other than `except`.
std::vector<std::string> Others(const fs::path& folder, const std::string& except) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename() != except) names.push_back(item.path().filename().string());
    return names;
}

// Returns the exit code, or -1 when the child was ended by a signal or did not end in time. Output
// is read until it ends before the wait, since a child blocked on a full pipe would never exit.
// Only standard output is collected, and the 20 seconds apply to each line anew.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             std::string* output = nullptr) {
    TChildProcess child(argv, env);
    std::string all;
    while (auto line = child.ReadLine(20s)) all += *line + "\n";
    if (output) *output = all;
    auto status = child.Wait(20s);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Name becomes part of the test's name, so it must be letters and digits. Folder is relative to
// the temporary folder: a leading slash would make the path operator discard what stands before
// it.
struct TPathCase {
    const char* Name;
    const char* Folder;
    const char* File;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TPathCase& c, std::ostream* os) { *os << c.Name; }

class XdgEntryRoundTrip : public ::testing::TestWithParam<TPathCase> {};

// The session must start exactly this file, in its folder, whatever the path
// holds.
TEST_P(XdgEntryRoundTrip, GLibLaunchesExactlyTheProgramInItsFolder) {
    TTempDir dir;
    const fs::path folder = dir.Path() / GetParam().Folder;
    const fs::path program = folder / GetParam().File;
    const fs::path record = dir.Path() / "record";
    fs::create_directories(folder);
    // The program is a script that records the path it was started by and its working directory.
    // It writes to a second name and renames, so the record is complete as soon as it exists; the
    // test reads it right after seeing it.
    WriteAll(program,
             "#!/bin/sh\n"
             "{ printf '%s\\n' \"$0\"; pwd -P; } > \"$ZEST_RECORD.tmp\" && "
             "mv \"$ZEST_RECORD.tmp\" \"$ZEST_RECORD\"\n");
    // Without the execute permission the program could not be launched.
    fs::permissions(program, fs::perms::owner_all);
    const fs::path entry = dir.Path() / "config" / "autostart" / "Zestwatch.desktop";

    // The working directory is given with a slash at its end, while `pwd -P` prints none; the
    // record is therefore compared with `folder` as it stands.
    TXdgStartupEntry().Create(entry, program, folder.string() + "/");
    // Read back as naming this very program, so the next start leaves it.
    EXPECT_EQ(TXdgStartupEntry().ReadTarget(entry), program) << ReadAll(entry);

    std::string validation;
    EXPECT_EQ(RunToEnd({"desktop-file-validate", entry.string()}, {}, &validation), 0)
        << validation << ReadAll(entry);
    // The output must be empty too, so that a mere warning fails the test even if the exit code is
    // 0.
    EXPECT_EQ(validation, "") << ReadAll(entry);
    std::string launch;
    ASSERT_EQ(
        RunToEnd({"/usr/bin/python3", ZEST_DESKTOP_TEST_DIR "/launch_entry.py", entry.string()},
                 {"ZEST_RECORD=" + record.string()}, &launch),
        0)
        << launch << ReadAll(entry);
    // The record is awaited, since the end of the launcher does not show that the started program
    // has already written it.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); })) << launch << ReadAll(entry);
    EXPECT_EQ(ReadAll(record), program.string() + "\n" + folder.string() + "\n")
        << launch << ReadAll(entry);
}

// Each path would change if one layer of the entry's reading were missed or applied twice.
// "$(id)${x}" would be expanded by a shell, "%u%f%%" holds field codes of the Exec key, and the
// file name "zest\n\" has a real backslash before its n, which one unescaping too many would turn
// into a newline. "EdgeBlanks" has blanks where a parser may trim them, and "TabAndNewline" holds
// the characters themselves, which would otherwise split the line.
INSTANTIATE_TEST_SUITE_P(
    Paths, XdgEntryRoundTrip,
    ::testing::Values(
        TPathCase{"Plain", "opt/zestwatch", "zestwatch"},
        TPathCase{"Spaces", "My Programs/Zest watch", "zest watch"},
        TPathCase{"DoubleQuote", "say \"hi\"", "zest\"watch"},
        TPathCase{"Backtick", "a`id`b", "zest`id`"}, TPathCase{"Dollar", "$HOME", "$(id)${x}"},
        TPathCase{"Backslash", "back\\slash\\\\", "zest\\n\\"},
        TPathCase{"Percent", "100%", "%u%f%%"}, TPathCase{"Apostrophe", "it's", "'zest'"},
        TPathCase{"Semicolon", "a;b", "zest;rm"}, TPathCase{"Ampersand", "a&b", "zest&&x|y"},
        TPathCase{"Unicode", "Zeitmesser ünd 時計", "zëst ⌚"},
        TPathCase{"EdgeBlanks", " lead", "trail "},
        TPathCase{"TabAndNewline", "tab\there", "new\nline"},
        TPathCase{"Everything", "all \" ` $ \\ % ' ; & ü #=[]", "zest \" ` $ \\ % ' ; & ü"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Checks the exact text, where the round trip above checks only its effect. In the case with %,
// undoing the string escapes and then the quoting leaves two arguments after -c: the script `exec
// "$0"` and the path `/100%/z\`. The shell assigns the second to $0 and does not parse it as code.
TEST(XdgStartupEntry, ExecIsQuotedThenStringEscaped) {
    // Quoting: " ` $ \ escaped by a backslash, % doubled; then every backslash
    // doubled again by the string escaping.
    const auto keys = Keys(TXdgStartupEntry::EntryText("/a b/c\"d\\e$f`h", "/a b/"));
    EXPECT_EQ(keys.at("Exec"), R"("/a b/c\\"d\\\\e\\$f\\`h")");
    // TryExec holds a plain path and no command line, so only the string escaping applies: the one
    // backslash is doubled, while the quote, $ and backtick stay bare.
    EXPECT_EQ(keys.at("TryExec"), R"(/a b/c"d\\e$f`h)");
    EXPECT_EQ(keys.at("Path"), "/a b/");
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Zestwatch");
    EXPECT_EQ(keys.at("X-GNOME-Autostart-enabled"), "true");
    // A path with % goes through the shell, which receives it as data.
    EXPECT_EQ(Keys(TXdgStartupEntry::EntryText("/100%/z\\", "/100%/")).at("Exec"),
              R"(/bin/sh -c "exec \\"\\$0\\"" "/100%%/z\\\\")");
    // rfind with position 0 can match only at the start, so this checks that the group header
    // comes first.
    EXPECT_EQ(TXdgStartupEntry::EntryText("/x", "").rfind("[Desktop Entry]\n", 0), 0u);
    // An empty working directory leaves the key out instead of writing an empty one.
    EXPECT_EQ(Keys(TXdgStartupEntry::EntryText("/x", "")).count("Path"), 0u);
    EXPECT_EQ(TXdgStartupEntry().FileName(), "Zestwatch.desktop");
}

// Message is the whole text of the exception, compared for equality, so a change of wording must
// be made here too.
struct TUnformable {
    const char* Name;
    std::string Target;
    std::string WorkingDirectory;
    const char* Message;
};

void PrintTo(const TUnformable& c, std::ostream* os) { *os << c.Name; }

class XdgEntryUnformable : public ::testing::TestWithParam<TUnformable> {};

TEST_P(XdgEntryUnformable, ThrowsAndWritesNothing) {
    TTempDir dir;
    const fs::path entry = dir.Path() / "autostart" / "Zestwatch.desktop";
    try {
        TXdgStartupEntry().Create(entry, GetParam().Target, GetParam().WorkingDirectory);
        // Reached only when Create returned normally. An exception of another type passes the
        // handler below and fails the test as well.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Message);
    }
    // Not even the folder for the entry may remain, so the refusal must leave no trace of a
    // started write.
    EXPECT_FALSE(fs::exists(entry.parent_path()));
}

// The byte \xff occurs nowhere in UTF-8. The bytes \xc0\xaf are the two-byte form of '/' (0x2F),
// which UTF-8 forbids because one byte suffices; a lax decoder would see a path separator there.
// The last case has a good target, so its message must name the working directory instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, XdgEntryUnformable,
    ::testing::Values(
        TUnformable{"EmptyPath", "", "",
                    "Cannot make the startup entry: the program's path is empty."},
        TUnformable{"NotUtf8", "/opt/z\xff/zest", "/opt/z\xff/",
                    "Cannot make the startup entry: the program's path \"/opt/z\xff/zest\" is not "
                    "UTF-8 text."},
        TUnformable{"Overlong", "/opt/\xc0\xaf/zest", "/opt/",
                    "Cannot make the startup entry: the program's path \"/opt/\xc0\xaf/zest\" is "
                    "not UTF-8 text."},
        TUnformable{"ControlCharacter", "/opt/z\x1b[0m/zest", "/opt/z\x1b[0m/",
                    "Cannot make the startup entry: the program's path \"/opt/z\x1b[0m/zest\" "
                    "contains a control character."},
        TUnformable{"BadWorkingDirectory", "/opt/zest", "/opt/\x01/",
                    "Cannot make the startup entry: the working directory \"/opt/\x01/\" "
                    "contains a control character."}),
    [](const auto& info) { return std::string(info.param.Name); });

// Starts two levels above the autostart folder, so that Create has to make three folders, and each
// of them must be open to the owner alone, not just the innermost.
TEST(XdgStartupEntry, MissingFoldersAreMadePrivate) {
    TTempDir dir;
    const fs::path config = dir.Path() / "home" / ".config";
    const fs::path entry = config / "autostart" / "Zestwatch.desktop";
    TXdgStartupEntry().Create(entry, "/opt/zestwatch/zestwatch", "/opt/zestwatch/");
    ASSERT_TRUE(fs::is_regular_file(entry));
    for (const fs::path& made : {dir.Path() / "home", config, config / "autostart"}) {
        struct stat info {};
        // stat gives the file type along with the permissions; the mask 0777 below leaves the
        // permission bits.
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    struct stat info {};
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    // The file itself is readable by others; the folders above it are what keeps it private.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(Others(entry.parent_path(), "Zestwatch.desktop").empty());
}

TEST(XdgStartupEntry, ReplacesAWholeFileAndLeavesNoTemporaryFile) {
    TTempDir dir;
    const fs::path entry = dir.Path() / "Zestwatch.desktop";
    // Longer than the new entry, so that writing over it without cutting the rest would leave a
    // tail of x's and fail the comparison.
    WriteAll(entry, std::string(10000, 'x'));
    TXdgStartupEntry().Create(entry, "/opt/zestwatch/zestwatch", "/opt/zestwatch/");
    EXPECT_EQ(ReadAll(entry),
              TXdgStartupEntry::EntryText("/opt/zestwatch/zestwatch", "/opt/zestwatch/"));
    EXPECT_TRUE(Others(dir.Path(), "Zestwatch.desktop").empty());
}

// A failed write throws a message naming the entry, and leaves nothing
// behind.
TEST(XdgStartupEntry, FailedWritesThrowAndLeaveNothing) {
    TTempDir dir;
    // The message must hold the entry's path in double quotes, so the user can tell which file
    // failed. The cases below differ in the step that fails, and each then checks that its
    // surroundings are unchanged.
    const auto expectFailure = [](const fs::path& entry) {
        try {
            TXdgStartupEntry().Create(entry, "/opt/zest", "/opt/");
            ADD_FAILURE() << "no error for " << entry;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + entry.string() + "\""),
                      std::string::npos)
                << error.what();
        }
    };
    // A directory where the entry goes: it stays as it was.
    const fs::path blocked = dir.Path() / "a" / "Zestwatch.desktop";
    // The folder inside makes the blocking directory non-empty, so neither a rename onto it nor a
    // plain removal of it can succeed.
    fs::create_directories(blocked / "inside");
    expectFailure(blocked);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // Looks beside the blocked entry, where a leftover temporary file would show.
    EXPECT_TRUE(Others(dir.Path() / "a", "Zestwatch.desktop").empty());
    // A file where a folder of the path should be (no HOME to make it in
    // comes to the same).
    WriteAll(dir.Path() / "b", "not a folder");
    expectFailure(dir.Path() / "b" / "autostart" / "Zestwatch.desktop");
    EXPECT_EQ(ReadAll(dir.Path() / "b"), "not a folder");
    // A folder without write permission (root ignores it).
    if (::geteuid() != 0) {
        fs::create_directories(dir.Path() / "c");
        // Only the write permission is missing: reading and entering stay allowed, so is_empty
        // below can still list the folder.
        fs::permissions(dir.Path() / "c", fs::perms::owner_read | fs::perms::owner_exec);
        expectFailure(dir.Path() / "c" / "Zestwatch.desktop");
        EXPECT_TRUE(fs::is_empty(dir.Path() / "c"));
    }
}

// Entries as other programs or people write them: what the session starts.
struct TReadCase {
    const char* Name;
    const char* Text;
    // nullopt means that the session starts nothing, or not plainly this program, so ReadTarget
    // must name no target.
    std::optional<std::string> Target;
};

void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

class XdgEntryTarget : public ::testing::TestWithParam<TReadCase> {};

TEST_P(XdgEntryTarget, IsWhatTheSessionStarts) {
    TTempDir dir;
    const fs::path entry = dir.Path() / "Zestwatch.desktop";
    WriteAll(entry, GetParam().Text);
    const auto target = TXdgStartupEntry().ReadTarget(entry);
    // Compares optionals of plain text, so a missing target stays distinct from an empty path and
    // a mismatch prints readably.
    EXPECT_EQ(target ? std::optional<std::string>(target->Text()) : std::nullopt,
              GetParam().Target);
}

// In "QuotedAndEscaped" the file holds \\$x\\"q%% between the quotes; undoing the string escapes
// gives \$x\"q%%, the quoting $x"q%%, and the field codes $x"q%. "ShellFormForPercent" is the form
// EntryText writes for paths with %, and its target is the path handed to the shell, not /bin/sh.
// "OtherTryExec" gives no target because the two keys name different programs. In "NotAnEntry" the
// literal is split after \x7f, since the E that follows would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Entries, XdgEntryTarget,
    ::testing::Values(
        TReadCase{"Unquoted", "[Desktop Entry]\nType=Application\nExec=/usr/bin/zestwatch\n",
                  "/usr/bin/zestwatch"},
        TReadCase{"WithArguments", "[Desktop Entry]\nExec = /opt/z/zestwatch --x %u\n",
                  "/opt/z/zestwatch"},
        TReadCase{"QuotedAndEscaped", "[Desktop Entry]\nExec=\"/opt/a b/\\\\$x\\\\\"q%%\"\n",
                  "/opt/a b/$x\"q%"},
        TReadCase{"LeadingBlankEscaped", "[Desktop Entry]\nExec=\"\\s/x/zest\"\n", " /x/zest"},
        TReadCase{"MatchingTryExec",
                  "[Desktop Entry]\nTryExec=/opt/z/zestwatch\nExec=/opt/z/zestwatch\n",
                  "/opt/z/zestwatch"},
        TReadCase{"ShellFormForPercent",
                  "[Desktop Entry]\nExec=/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/opt/100%%/z\"\n",
                  "/opt/100%/z"},
        TReadCase{"OtherGroupsIgnored",
                  "[Desktop Action x]\nExec=/other\n[Desktop Entry]\nExec=/opt/z/zestwatch\n"
                  "[X-Extra]\nExec=/third\n",
                  "/opt/z/zestwatch"},
        TReadCase{"Hidden", "[Desktop Entry]\nExec=/opt/z/zestwatch\nHidden=true\n", std::nullopt},
        TReadCase{"SwitchedOff",
                  "[Desktop Entry]\nExec=/opt/z/zestwatch\nX-GNOME-Autostart-enabled=false\n",
                  std::nullopt},
        TReadCase{"OtherTryExec",
                  "[Desktop Entry]\nTryExec=/old/zestwatch\nExec=/opt/z/zestwatch\n", std::nullopt},
        TReadCase{"NotAnApplication", "[Desktop Entry]\nType=Link\nExec=/opt/z/zestwatch\n",
                  std::nullopt},
        TReadCase{"UnclosedQuote", "[Desktop Entry]\nExec=\"/opt/z/zestwatch\n", std::nullopt},
        TReadCase{"NoExec", "[Desktop Entry]\nName=Zestwatch\n", std::nullopt},
        TReadCase{"NotAnEntry",
                  "\x7f"
                  "ELF\x02\x01",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both cases must return nullopt and not throw: a path with nothing there, and a directory, which
// exists but has no text to read.
TEST(XdgStartupEntry, AMissingOrUnreadableEntryStartsNothing) {
    TTempDir dir;
    EXPECT_EQ(TXdgStartupEntry().ReadTarget(dir.Path() / "absent.desktop"), std::nullopt);
    fs::create_directories(dir.Path() / "folder.desktop");
    EXPECT_EQ(TXdgStartupEntry().ReadTarget(dir.Path() / "folder.desktop"), std::nullopt);
}

}  // namespace
}  // namespace zest::test

// The file operations against real files in a temporary folder.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "linux/LinuxFileSystem.h"

namespace zest {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the test temp folder, removed afterwards. Others may
// enter it, so that a check run as another user can reach its files.
class TempFolder {
public:
    // Throws when no folder can be made, so a test never goes on with an empty path, which the
    // destructor would otherwise walk and remove.
    TempFolder() {
        // mkdtemp overwrites the six X's in this buffer with the name it chose, so the string must
        // be writable and is stored in FPath only after the call.
        std::string pattern = ::testing::TempDir() + "zest-fs-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
        // mkdtemp makes the folder 0700; this widens it to 0755. Without it a child run as another
        // user would be stopped here already, and not by the file or folder mode its test is
        // about.
        fs::permissions(FPath, fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::others_exec | fs::perms::group_read |
                                   fs::perms::others_read);
    }
    // A test may leave a folder without write permission, whose entries could then not be removed,
    // so the owner gets full rights back first. An entry is handled before the iterator descends
    // into it. The error_code overloads keep failures from throwing out of a destructor.
    ~TempFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(FPath, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        // Symbolic links are removed as links and not followed, so a target such as /dev/null is
        // left alone.
        fs::remove_all(FPath, ignored);
    }
    // The reference is good only as long as the TempFolder lives; the tests that keep it declare
    // the folder first.
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// A file that is missing or cannot be opened gives "" just like an empty one. Where the difference
// matters, a test must also look at the folder's names or ask fs::exists.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates an existing file in place, so its mode stays. The temporary stream closes at the end
// of the statement, so the data can be read back on the next line.
void Put(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Hidden names are listed too, so a temporary file left behind under a dotted name shows up. A set
// makes the comparison independent of the order in which the folder is read.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// stat follows links, so for a link this is the target's mode. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits; a path that cannot be examined gives 0.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Runs `body` in a child process (after `setUp` there) and returns what it
// reported: the message of the error it threw, "no error", or "skip: ...".
std::string InChild(const std::function<std::string()>& setUp, const std::function<void()>& body) {
    // The child exists because giving up root and lowering a hard limit are not meant to be
    // undone: in the test process they would spoil the tests that follow. It has its own copy of
    // memory, so a gtest failure recorded there would be lost; the outcome comes back as text
    // through this pipe.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "skip: no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "skip: no fork";
    if (child == 0) {
        ::close(pipeFds[0]);
        // An empty string from setUp means the child is ready. Any other text becomes the report
        // itself and the body does not run.
        std::string report = setUp();
        if (report.empty()) {
            try {
                body();
                report = "no error";
            } catch (const std::exception& error) {
                // Caught here so that the error does not unwind into the copy of the test runner
                // that the child also holds; the child leaves through _exit, without the runner's
                // exit handlers.
                report = error.what();
            }
        }
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    // read gives 0 only once no write end is open any more. That is why the parent has closed its
    // own copy: with it open, this loop would wait forever after the child's end.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        report.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    // The child is waited for after the pipe is drained, since a report larger than the pipe's
    // buffer would block it until someone reads. The status is not looked at: a child that dies
    // early leaves an empty report, which matches none of the texts the tests expect.
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

// Drops to the unprivileged user "nobody" when running as root, since root
// writes into any folder whatever its mode.
std::string BecomeUnprivileged() {
    // An ordinary user is already bound by file modes, so nothing needs to change.
    if (::geteuid() != 0) return {};
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. Clearing the supplementary groups keeps root's groups from still granting access.
    // The chain stops at the first failure, so errno belongs to that call.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return std::string("skip: cannot drop root rights: ") + std::strerror(errno);
    return {};
}

TEST(LinuxFileSystem, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path file = temp.Path() / "settings.json";
    files.WriteFileAtomic(file, "first");
    EXPECT_EQ(Slurp(file), "first");
    EXPECT_EQ(Mode(file), 0600u);

    // 0640 differs from the 0600 of a new file, so the check after the next write can tell a kept
    // mode from a default one.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string big(300000, 'x');
    files.WriteFileAtomic(file, big + "\r\n}");
    EXPECT_EQ(Slurp(file), big + "\r\n}");
    EXPECT_EQ(Mode(file), 0640u);  // the old file's permissions are kept
    files.WriteFileAtomic(file, "");
    EXPECT_EQ(Slurp(file), "");
    // This also proves that the empty file exists, since Slurp would give "" for a missing one,
    // and that none of the three writes left a temporary file.
    EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"settings.json"});
}

TEST(LinuxFileSystem, WritingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    TempFolder temp;
    LinuxFileSystem files;
    fs::create_directory(temp.Path() / "dotfiles");
    const fs::path real = temp.Path() / "dotfiles" / "settings.json";
    const fs::path link = temp.Path() / "settings.json";
    Put(real, "old");
    fs::create_symlink(real, link);
    files.WriteFileAtomic(link, "new");
    // A rename onto the link's own path would turn it into a regular file and leave the old text
    // in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), "new");
    EXPECT_EQ(Names(temp.Path() / "dotfiles"), std::set<std::string>{"settings.json"});
}

TEST(LinuxFileSystem, ASaveIntoAFolderThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    TempFolder temp;
    const fs::path folder = temp.Path() / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "settings.json";
    const std::string old = "{\r\n  \"old\" : \"1\"\r\n}";
    Put(file, old);
    // 0644: the file itself stays readable, so its content cannot be the reason for the refusal.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    // 0555: the folder can be entered and listed, but no name can be made or replaced in it. This
    // has to come after Put, which needs to create the file there.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);

    const std::string report = InChild(
        BecomeUnprivileged, [&] { LinuxFileSystem().WriteFileAtomic(file, "new content"); });
    // rfind with position 0 looks at the start of the text only, so this is a prefix test. An
    // environment that cannot set up the child skips the test and does not fail it.
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    // The message names the file that was asked for, not a temporary one, and ends with the
    // system's text for the error.
    EXPECT_EQ(report, "Cannot write \"" + file.string() + "\": Permission denied.");
    EXPECT_EQ(Slurp(file), old);
    EXPECT_EQ(Names(folder), std::set<std::string>{"settings.json"});
}

TEST(LinuxFileSystem, AWriteThatFailsPartWayRemovesTheTemporaryFile) {
    TempFolder temp;
    const fs::path file = temp.Path() / "settings.json";
    Put(file, "old");
    // A file size limit makes the write itself fail (EFBIG) after the
    // temporary file has been made.
    const auto limitFileSize = []() -> std::string {
        ::signal(SIGXFSZ, SIG_IGN);
        // 16 bytes against a content of 100000, so the write cannot finish. SIGXFSZ is ignored
        // because its default action would kill the child before the write could return EFBIG. The
        // report still gets out, as the limit applies to files and not to pipes.
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip: no file size limit";
        return {};
    };
    const std::string report = InChild(
        limitFileSize, [&] { LinuxFileSystem().WriteFileAtomic(file, std::string(100000, 'x')); });
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "Cannot write \"" + file.string() + "\": File too large.");
    // The partial data never reached the old file, which still has its full text.
    EXPECT_EQ(Slurp(file), "old");
    EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"settings.json"});
}

TEST(LinuxFileSystem, AFailedRenameRemovesTheTemporaryFile) {
    TempFolder temp;
    LinuxFileSystem files;
    // A non-empty folder where the file should be: the rename fails.
    const fs::path target = temp.Path() / "settings.json";
    fs::create_directory(target);
    Put(target / "inside", "keep");
    try {
        files.WriteFileAtomic(target, "new");
        FAIL();
    } catch (const std::runtime_error& error) {
        // Only the start of the message is compared; the reason after the colon is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot write \"" + target.string() + "\": ", 0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"settings.json"});
    EXPECT_EQ(Slurp(target / "inside"), "keep");
}

TEST(LinuxFileSystem, AFolderThatIsAFileCannotTakeTheSettings) {
    TempFolder temp;
    LinuxFileSystem files;
    // A regular file stands where the path needs a folder, so looking up a name below it gives
    // ENOTDIR, not the ENOENT of a missing folder.
    Put(temp.Path() / "zestwatch", "a file");
    const fs::path file = temp.Path() / "zestwatch" / "settings.json";
    try {
        files.WriteFileAtomic(file, "new");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write \"" + file.string() + "\": Not a directory.");
    }
    EXPECT_EQ(Slurp(temp.Path() / "zestwatch"), "a file");
}

TEST(LinuxFileSystem, ReadingGivesTheBytesOrFailsNamingTheFile) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path file = temp.Path() / "settings.json";
    // The explicit length keeps the zero byte, at which a plain C string would end. All 7 + 200000
    // = 200007 bytes must come back, byte order mark and line ending characters untouched.
    const std::string data = std::string("\xEF\xBB\xBF{}\0\r\n", 7) + std::string(200000, 'y');
    Put(file, data);
    EXPECT_EQ(files.ReadFile(file), data);
    Put(file, "");
    EXPECT_EQ(files.ReadFile(file), "");

    // A FIFO is refused at once: nothing blocks waiting for a writer.
    const fs::path fifo = temp.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The missing file is reported with the system's error text, the folder and the FIFO with a
    // sentence that says what they are. All three share the same frame of path and full stop.
    const std::pair<fs::path, const char*> failures[] = {
        {temp.Path() / "missing.json", "No such file or directory"},
        {temp.Path(), "it is a folder, not a file"},
        {fifo, "it is a FIFO, not a file"}};
    for (const auto& [path, reason] : failures) {
        try {
            files.ReadFile(path);
            // ADD_FAILURE records the failure and lets the remaining rows run, where FAIL would
            // leave the test.
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot read \"" + path.string() + "\": " + reason + ".");
        }
    }
}

// What Examine tells of each shape a path can have, without opening it.
TEST(LinuxFileSystem, ExamineTellsWhatLiesAtAPath) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path& t = temp.Path();
    Put(t / "file", "12345");
    Put(t / "frozen", "x");
    // 0440 has no write bit for the owner. The row expects false for root as well, who could write
    // the file regardless of its mode.
    fs::permissions(t / "frozen", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(t / "folder");
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    fs::create_symlink("file", t / "link-to-file");
    // The sizes tell whether links were followed: the file has 5 bytes, while the link texts
    // "file" and "link-to-file" are 4 and 12 long, which is what lstat would report.
    fs::create_symlink("link-to-file", t / "link-to-link");
    fs::create_symlink(t / "nowhere" / "x", t / "dangling");
    fs::create_symlink("/dev/null", t / "link-to-device");
    // Each link names the other, so resolving either one never reaches a file. This must be told
    // as a kind of its own and not as an error or a dangling link.
    fs::create_symlink("loop-b", t / "loop-a");
    fs::create_symlink("loop-a", t / "loop-b");
    using TKind = TFileInfo::TKind;
    // Size is filled in for regular files only and What for Other only. Every row that is not a
    // regular file expects size 0 and writable true, even the folder, whose size on disk need not
    // be 0.
    const struct {
        const char* Name;
        TKind Kind;
        uint64_t Size;
        bool Writable;
        const char* What;
    } cases[] = {
        {"missing", TKind::Missing, 0, true, ""},
        {"file", TKind::Regular, 5, true, ""},
        {"frozen", TKind::Regular, 1, false, ""},
        {"link-to-file", TKind::Regular, 5, true, ""},
        {"link-to-link", TKind::Regular, 5, true, ""},
        {"dangling", TKind::DanglingLink, 0, true, ""},
        {"folder", TKind::Other, 0, true, "a folder"},
        {"fifo", TKind::Other, 0, true, "a FIFO"},
        {"link-to-device", TKind::Other, 0, true, "a symbolic link to a character device"},
        {"loop-a", TKind::Other, 0, true, "a loop of symbolic links"},
    };
    for (const auto& c : cases) {
        const TFileInfo info = files.Examine(t / c.Name);
        EXPECT_EQ(info.Kind, c.Kind) << c.Name;
        EXPECT_EQ(info.Size, c.Size) << c.Name;
        EXPECT_EQ(info.OwnerWritable, c.Writable) << c.Name;
        EXPECT_EQ(info.What, c.What) << c.Name;
    }
}

TEST(LinuxFileSystem, ADanglingLinkGetsItsTargetMadeAndStays) {
    TempFolder temp;
    LinuxFileSystem files;
    fs::create_directory(temp.Path() / "dotfiles");
    const fs::path link = temp.Path() / "settings.json";
    // A chain: an absolute link to a relative one that dangles.
    fs::create_symlink("dotfiles/settings.json", temp.Path() / "relative");
    // The relative link is resolved against the folder it lies in, not the working directory, so
    // the write has to end at dotfiles/settings.json. Both links must survive it.
    fs::create_symlink(temp.Path() / "relative", link);
    files.WriteFileAtomic(link, "{}");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(temp.Path() / "relative"));
    EXPECT_EQ(Slurp(temp.Path() / "dotfiles" / "settings.json"), "{}");
    // There was no old file to take a mode from, so the target gets the mode of a new one.
    EXPECT_EQ(Mode(temp.Path() / "dotfiles" / "settings.json"), 0600u);
    EXPECT_EQ(Names(temp.Path() / "dotfiles"), std::set<std::string>{"settings.json"});
}

TEST(LinuxFileSystem, WhatIsNotARegularFileIsNeverReplaced) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path& t = temp.Path();
    fs::create_directory(t / "folder");
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", t / "link-to-device");
    fs::create_symlink("fifo", t / "link-to-fifo");
    // The text describes what lies at the end of a link, without saying that a link led there,
    // unlike Examine's "a symbolic link to a character device". The path in the message is still
    // the link's.
    const std::pair<const char*, const char*> cases[] = {{"folder", "a folder"},
                                                         {"fifo", "a FIFO"},
                                                         {"link-to-device", "a character device"},
                                                         {"link-to-fifo", "a FIFO"}};
    const std::set<std::string> before = Names(t);
    for (const auto& [name, what] : cases) {
        try {
            files.WriteFileAtomic(t / name, "{}");
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot write \"" + (t / name).string() +
                                                     "\": it is " + what + ", not a file.");
        }
    }
    EXPECT_EQ(Names(t), before) << "nothing made, nothing replaced";
    // Run as root, a rename onto the resolved target could replace the device itself, so it is
    // checked as well as the link.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(t / "fifo"));
}

// A file put aside keeps its bytes and its mode under the new name; a name
// that is taken, by anything, is never replaced.
TEST(LinuxFileSystem, RenamingAsideNeverReplacesAndKeepsTheFileAsItIs) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path& t = temp.Path();
    const fs::path file = t / "settings.json";
    // With 0000 the file cannot be opened by an ordinary owner, so putting it aside must work
    // without reading it.
    for (const unsigned mode : {0600u, 0640u, 0400u, 0000u}) {
        Put(file, "{,}");
        ::chmod(file.c_str(), mode);
        // The suffix is the mode in decimal, for example 0600 gives "bad-384", so each round has a
        // free name of its own.
        const fs::path aside = t / ("settings.json.bad-" + std::to_string(mode));
        EXPECT_TRUE(files.RenameIfFree(file, aside)) << mode;
        EXPECT_FALSE(fs::exists(file)) << mode;
        EXPECT_EQ(Mode(aside), mode);
        ::chmod(aside.c_str(), 0600);
        // The mode was compared first and then opened to 0600, since an ordinary user could not
        // read back the 0000 file.
        EXPECT_EQ(Slurp(aside), "{,}");
    }
    Put(file, "mine");
    Put(t / "taken-file", "other");
    fs::create_directory(t / "taken-folder");
    // A check that follows links would call this name free, as its target does not exist. The name
    // is taken all the same, and a plain rename would destroy the link.
    fs::create_symlink("nowhere", t / "taken-dangling-link");
    for (const char* taken : {"taken-file", "taken-folder", "taken-dangling-link"})
        EXPECT_FALSE(files.RenameIfFree(file, t / taken)) << taken;
    EXPECT_EQ(Slurp(file), "mine");
    EXPECT_EQ(Slurp(t / "taken-file"), "other");
    EXPECT_TRUE(fs::is_symlink(t / "taken-dangling-link"));
    // A symbolic link goes aside itself; what it points to stays.
    fs::create_symlink(file, t / "link");
    EXPECT_TRUE(files.RenameIfFree(t / "link", t / "link.bad"));
    EXPECT_TRUE(fs::is_symlink(t / "link.bad"));
    EXPECT_EQ(Slurp(file), "mine");
    // A missing source is an error and not false: false only says that the new name is taken,
    // which a caller can answer by trying another.
    try {
        files.RenameIfFree(t / "missing", t / "missing.bad");
        ADD_FAILURE() << "renamed nothing";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot rename \"" + (t / "missing").string() + "\": No such file or directory.");
    }
}

// A write that expects the file as it was read replaces it only then; either
// way nothing else is left in the folder.
struct TUnchangedCase {
    // Used only to tell the rows apart in failure messages.
    const char* Name;
    // nullopt means no file at all, which is not the same as an empty file: "made empty meanwhile"
    // has "" here against an expected nullopt and must not be written.
    std::optional<std::string> Present;   // the file before the write
    std::optional<std::string> Expected;  // what the writer read
    // Both the value the call must return and whether the file then holds the new text.
    bool Written;
};

TEST(LinuxFileSystem, AWriteOverAFileAsItWasReadReplacesItOnlyIfItIsUnchanged) {
    // "grown" has the 8 bytes that were read plus a space. A comparison of only the first 8 bytes
    // would take it for unchanged.
    const TUnchangedCase cases[] = {
        {"unchanged", "{\"a\": 1}", "{\"a\": 1}", true},
        {"changed", "{\"a\": 2}", "{\"a\": 1}", false},
        {"grown", "{\"a\": 1} ", "{\"a\": 1}", false},
        {"deleted", std::nullopt, "{\"a\": 1}", false},
        {"still none", std::nullopt, std::nullopt, true},
        {"made meanwhile", "{\"a\": 2}", std::nullopt, false},
        {"made empty meanwhile", "", std::nullopt, false},
    };
    for (const bool throughLink : {false, true}) {
        for (const auto& c : cases) {
            TempFolder temp;
            LinuxFileSystem files;
            const fs::path& t = temp.Path();
            const fs::path file = t / "settings.json";
            // The writer is given path, while the content is checked at file; the two differ when
            // the write goes through a link. In the rows without a file that link dangles, and
            // "still none" must make its target.
            fs::path path = file;
            if (throughLink) {
                path = t / "link";
                fs::create_symlink("settings.json", path);
            }
            if (c.Present) Put(file, *c.Present);
            const std::set<std::string> before = Names(t);
            EXPECT_EQ(files.WriteFileIfUnchanged(path, "new", c.Expected), c.Written) << c.Name;
            // fs::exists is asked first because Slurp alone could not tell a deleted file from an
            // empty one.
            EXPECT_EQ(fs::exists(file) ? std::optional<std::string>(Slurp(file)) : std::nullopt,
                      c.Written ? std::optional<std::string>("new") : c.Present)
                << c.Name;
            // A write may add settings.json and nothing else; inserting it changes nothing when it
            // was there already. A refused write must leave the listing exactly as it was.
            std::set<std::string> after = before;
            after.insert("settings.json");
            EXPECT_EQ(Names(t), c.Written ? after : before) << c.Name;
            if (throughLink) {
                EXPECT_TRUE(fs::is_symlink(path)) << c.Name;
            }
        }
    }
}

TEST(LinuxFileSystem, AFileThatCanNoLongerBeReadCountsAsChanged) {
    TempFolder temp;
    const fs::path file = temp.Path() / "settings.json";
    Put(file, "{}");
    ::chmod(file.c_str(), 0);
    // The folder is this user's (or, as root, open to "nobody"), the file not
    // readable by it.
    ::chmod(temp.Path().c_str(), 0777);
    // The folder is open to everyone, so a write could go through; only the unreadable file stands
    // in the way. A call that throws would put its own message in the report, so "no error" means
    // that it returned false.
    const std::string report = InChild(BecomeUnprivileged, [&] {
        LinuxFileSystem files;
        if (files.WriteFileIfUnchanged(file, "new", std::string("{}")))
            throw std::runtime_error("written");
    });
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "no error");
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(Slurp(file), "{}");
    EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"settings.json"});
}

TEST(LinuxFileSystem, AWriteRemovesLeftOverTemporariesOfItsOwnNameOnly) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path& t = temp.Path();
    // The names that may go: a dot, the file's name, another dot and exactly six letters or
    // digits.
    const char* const leftOver[] = {".settings.json.AbC123", ".settings.json.x9Y8z7"};
    // Each of these misses that form in one way: three, five or seven characters at the end,
    // another file's name, no leading dot, or a hyphen among the six.
    const char* const others[] = {".settings.json.tmp",     ".settings.json.AbC12",
                                  ".settings.json.AbC1234", ".other.json.AbC123",
                                  "settings.json.AbC123",   ".settings.json.Ab-123"};
    // Access and modification time an hour back. The names to keep are aged as well, so it is
    // their form and not their age that saves them.
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // Fresh1 fits the form of a left-over completely; only its recent time keeps it.
    std::set<std::string> expected{"settings.json", ".settings.json.Fresh1"};
    for (const char* name : leftOver) {
        Put(t / name, "partial");
        ::utimensat(AT_FDCWD, (t / name).c_str(), old, 0);
    }
    for (const char* name : others) {
        Put(t / name, "keep");
        ::utimensat(AT_FDCWD, (t / name).c_str(), old, 0);
        expected.insert(name);
    }
    fs::create_directory(t / ".settings.json.Dir123");
    expected.insert(".settings.json.Dir123");
    // Fresh: perhaps another process's write under way.
    Put(t / ".settings.json.Fresh1", "new");
    files.WriteFileAtomic(t / "settings.json", "{}");
    EXPECT_EQ(Names(t), expected);
}

TEST(LinuxFileSystem, OnlyRegularFilesExistAsFilesAndOnlyFoldersAsFolders) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path file = temp.Path() / "file";
    const fs::path folder = temp.Path() / "folder";
    Put(file, "x");
    fs::create_directory(folder);
    fs::create_symlink(file, temp.Path() / "link-to-file");
    fs::create_symlink(temp.Path() / "nowhere", temp.Path() / "dangling");
    // Both questions follow links: a link to a file counts as a file, and a dangling one as
    // nothing.
    EXPECT_TRUE(files.FileExists(file));
    EXPECT_TRUE(files.FileExists(temp.Path() / "link-to-file"));
    EXPECT_FALSE(files.FileExists(folder));
    EXPECT_FALSE(files.FileExists(temp.Path() / "dangling"));
    EXPECT_FALSE(files.FileExists(temp.Path() / "missing"));
    EXPECT_TRUE(files.DirectoryExists(folder));
    EXPECT_FALSE(files.DirectoryExists(file));
    EXPECT_FALSE(files.DirectoryExists(temp.Path() / "missing"));
}

TEST(LinuxFileSystem, CreatingAFolderMakesEveryMissingLevelPrivateAndReportsNothing) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path folder = temp.Path() / "zestwatch";
    files.CreateDirectory(folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Mode(folder), 0700u);
    files.CreateDirectory(folder);  // exists already
    // A fresh account: neither ".config" nor the program's folder yet. Levels
    // that exist keep their modes.
    const unsigned tempMode = Mode(temp.Path());
    // Two levels are missing here, and both must come out as 0700. The standard create_directories
    // would make them 0777 less the umask.
    const fs::path nested = temp.Path() / ".config" / "zestwatch";
    files.CreateDirectory(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(Mode(temp.Path() / ".config"), 0700u);
    EXPECT_EQ(Mode(nested), 0700u);
    EXPECT_EQ(Mode(temp.Path()), tempMode);
    // A file in the way: nothing made, nothing reported.
    Put(temp.Path() / "file", "x");
    // The call has to return normally, as an exception would fail the test; the caller learns of
    // the trouble only when it later writes.
    files.CreateDirectory(temp.Path() / "file" / "zestwatch");
    EXPECT_TRUE(fs::is_regular_file(temp.Path() / "file"));
}

TEST(LinuxFileSystem, DeletingRemovesAFileAndIgnoresFailures) {
    TempFolder temp;
    LinuxFileSystem files;
    const fs::path file = temp.Path() / "Zestwatch.desktop";
    Put(file, "x");
    files.DeleteFile(file);
    EXPECT_FALSE(fs::exists(file));
    // The file is gone by now, and deleting it again must not throw.
    files.DeleteFile(file);
    // The folder is empty on purpose: the C library's remove would delete an empty folder, whereas
    // DeleteFile must leave it.
    fs::create_directory(file);
    files.DeleteFile(file);
    EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace
}  // namespace zest

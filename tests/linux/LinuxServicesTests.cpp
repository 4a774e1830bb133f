// The Linux system services against the real system: environment, files,
// locks and thread priorities.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "linux/LinuxFolders.h"
#include "linux/LinuxInstanceLock.h"
#include "linux/LinuxProcess.h"
#include "linux/QtFrontend.h"
#include "support/ScopedEnv.h"

namespace zest::test {
namespace {

// Runs the Linux adapters against real files, locks, processes and threads instead of fakes. Tests
// steer the adapters through environment variables set for one scope and through throw-away
// folders, which are declared first so that they go last, after the locks inside them. The lock
// tests ask for the same names through separate lock objects, within one process and across a
// fork, and compare who is let in and which process is named as the holder. A table of folder
// layouts, each built under a fresh root, then checks either the folders held or the wording of
// the error.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the real name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zestwatch-test-XXXXXX";
        FPath = mkdtemp(pattern);
    }
    ~TempDir() {
        // With an error_code a failed removal is reported there instead of thrown, as a throw out
        // of a destructor would end the test program.
        std::error_code error;
        std::filesystem::remove_all(FPath, error);
    }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

TEST(LinuxFolders, ConfigAndAutostartFollowXdgThenHome) {
    // A null pointer stands for an unset variable, which is a different case from an empty one;
    // nullopt expects that no folder is found.
    struct TCase {
        const char* ConfigHome;
        const char* Home;
        std::optional<std::string> Config;
        std::optional<std::string> Autostart;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg", "/x/cfg/autostart"},
        {nullptr, "/home/u", "/home/u/.config", "/home/u/.config/autostart"},
        {"", "/home/u", "/home/u/.config", "/home/u/.config/autostart"},
        {"relative/cfg", "/home/u", "/home/u/.config", "/home/u/.config/autostart"},
        {"/x/cfg", nullptr, "/x/cfg", "/x/cfg/autostart"},
        {nullptr, nullptr, std::nullopt, std::nullopt},
        {"relative", "also-relative", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ConfigHome ? c.ConfigHome : "(unset)") + " / " +
                     (c.Home ? c.Home : "(unset)"));
        ScopedEnv config("XDG_CONFIG_HOME", c.ConfigHome);
        ScopedEnv home("HOME", c.Home);
        // Made after both variables are set, so the test holds whether they are read on
        // construction or on each call.
        LinuxFolders folders;
        // Turns the paths into optional strings that compare directly with the table; a missing
        // folder stays nullopt.
        auto asText = [](const std::optional<TPath>& p) {
            return p ? std::optional<std::string>(p->Text()) : std::nullopt;
        };
        EXPECT_EQ(asText(folders.LocalAppDataFolder()), c.Config);
        EXPECT_EQ(asText(folders.StartupFolder()), c.Autostart);
    }
}

// The refusal must work between two objects of one process. A lock that belongs to the process as
// a whole, such as a classic fcntl record lock, would not refuse the second object by itself.
TEST(LinuxInstanceLock, OneHolderAtATimeAndTheNameIsFreeAfterward) {
    TempDir runtime, home;
    // The runtime folder is used only while it is private. Were it open to others, the lock would
    // go to the home folder alone and the check for the file below would fail.
    chmod(runtime.Path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    {
        LinuxInstanceLock first(home.Path());
        EXPECT_TRUE(first.TryAcquire("tuniqueinstance_zestwatch"));
        LinuxInstanceLock second(home.Path());
        EXPECT_FALSE(second.TryAcquire("tuniqueinstance_zestwatch"));
        // The refused object can name the holder, which here is this very process.
        EXPECT_EQ(second.HolderProcessId(), static_cast<uint32_t>(getpid()));
        // Another name is another lock, free although the first is still held in the same folder.
        LinuxInstanceLock other(home.Path());
        EXPECT_TRUE(other.TryAcquire("tuniqueinstance_other"));
        EXPECT_TRUE(std::filesystem::exists(runtime.Path() / "tuniqueinstance_zestwatch"));
    }
    // The file stays behind, but no one holds it: it does not block.
    LinuxInstanceLock next(home.Path());
    EXPECT_TRUE(next.TryAcquire("tuniqueinstance_zestwatch"));
}

// The holder is a forked child that is killed while it has the lock. A pipe fixes the order: the
// child writes its byte after it has tried the lock, and the parent's read blocks until then.
TEST(LinuxInstanceLock, AHolderThatDiedLeavesTheNameFree) {
    TempDir runtime, home;
    chmod(runtime.Path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child has copies of the folder objects but ends by a signal, so their destructors do not
    // run there and the folders stay for the parent.
    const pid_t child = fork();
    if (child == 0) {
        LinuxInstanceLock held(home.Path());
        // The result travels to the parent as a byte, 1 for held, so that the check is made in the
        // process that runs the tests.
        const char ok = held.TryAcquire("tuniqueinstance_zestwatch") ? 1 : 0;
        [[maybe_unused]] auto n = write(ready[1], &ok, 1);
        pause();  // killed by the parent
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    LinuxInstanceLock blocked(home.Path());
    EXPECT_FALSE(blocked.TryAcquire("tuniqueinstance_zestwatch"));
    EXPECT_EQ(blocked.HolderProcessId(), static_cast<uint32_t>(child));
    // SIGKILL cannot be caught, so the child gets no chance to release anything; the name has to
    // come free through the end of the process alone.
    kill(child, SIGKILL);
    // Waits until the child is really gone. Without this the last attempt could run while the lock
    // is still held.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    LinuxInstanceLock after(home.Path());
    EXPECT_TRUE(after.TryAcquire("tuniqueinstance_zestwatch"));
}

// Where the locks go, and when no folder will do. Each case gets a fresh
// root with "run" (the runtime folder when a case sets it up) and "home" (the
// account's home) in it; XDG_CACHE_HOME and HOME name other folders, which
// must not matter.
struct TLockFolderCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* Name;
    // Sets the folders up; returns false when the case cannot be made here
    // (it needs root to give a folder to another user).
    std::function<bool(const std::filesystem::path& root)> Prepare;
    const char* Runtime;                // XDG_RUNTIME_DIR below the root, nullptr: unset
    bool AccountHome;                   // the password database names "home" (else none)
    std::vector<std::string> Expected;  // the folders held, first first; none: it throws
    // Pieces that must all occur in the error; looked at only when Expected is empty.
    std::vector<std::string> InMessage;
};

// Missing parents are made too, but only the last folder gets the mode. The separate chmod is
// needed because the umask cuts the mode at creation: with 022, 0777 would end up as 0755.
bool MakeFolder(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::create_directories(path);
    return chmod(path.c_str(), mode) == 0;
}

// Another user's folder; only root can make one.
bool MakeOthersFolder(const std::filesystem::path& path) {
    if (geteuid() != 0) return false;
    MakeFolder(path, 0700);
    // The mode stays at the private 0700, so the owner alone makes this folder unfit.
    return chown(path.c_str(), 65534, 65534) == 0;
}

// Relative to the case's root: "home" is what the test passes as the account's home, and the lock
// adds the rest below it.
const char* const AccountCache = "home/.cache/zestwatch";

// Read together, the cases give the rule. A runtime folder counts when it is a real folder of the
// user's with mode 0700; 0777, 0500, a link or a missing one is passed over. The account's cache
// folder is held as well, and the user's own is brought to 0700. One good folder is enough, and
// with none TryAcquire throws and gives the reason for both.
const TLockFolderCase LockFolderCases[] = {
    {"PrivateRuntimeFolderAndTheAccountsFolder",
     [](auto& r) { return MakeFolder(r / "run", 0700); },
     "run",
     true,
     {"run", AccountCache},
     {}},
    {"RuntimeFolderOthersCanWrite",
     [](auto& r) { return MakeFolder(r / "run", 0777); },
     "run",
     true,
     {AccountCache},
     {}},
    {"RuntimeFolderNotWritable",
     [](auto& r) { return MakeFolder(r / "run", 0500); },
     "run",
     true,
     {AccountCache},
     {}},
    {"RuntimeFolderOfAnotherUser",
     [](auto& r) { return MakeOthersFolder(r / "run"); },
     "run",
     true,
     {AccountCache},
     {}},
    {"RuntimeFolderALink",
     [](auto& r) {
         // The target would do by itself, so it is the link that rules the folder out.
         MakeFolder(r / "target", 0700);
         std::filesystem::create_directory_symlink(r / "target", r / "run");
         return true;
     },
     "run",
     true,
     {AccountCache},
     {}},
    {"RuntimeFolderMissing", [](auto&) { return true; }, "run", true, {AccountCache}, {}},
    {"RuntimeUnset", [](auto&) { return true; }, nullptr, true, {AccountCache}, {}},
    {"OwnCacheFolderPutRight",
     [](auto& r) { return MakeFolder(r / AccountCache, 0775); },
     nullptr,
     true,
     {AccountCache},
     {}},
    {"NoAccountHomeLeavesTheRuntimeFolder",
     [](auto& r) { return MakeFolder(r / "run", 0700); },
     "run",
     false,
     {"run"},
     {}},
    {"CacheFolderOfAnotherUserLeavesTheRuntimeFolder",
     [](auto& r) { return MakeFolder(r / "run", 0700) && MakeOthersFolder(r / AccountCache); },
     "run",
     true,
     {"run"},
     {}},
    {"CacheFolderOfAnotherUser",
     [](auto& r) { return MakeOthersFolder(r / AccountCache); },
     "run",
     true,
     {},
     {"run\" (XDG_RUNTIME_DIR)", ".cache/zestwatch\" belongs to another user"}},
    {"BothOfAnotherUser",
     [](auto& r) { return MakeOthersFolder(r / "run") && MakeOthersFolder(r / AccountCache); },
     "run",
     true,
     {},
     {"run\" (XDG_RUNTIME_DIR) belongs to another user",
      ".cache/zestwatch\" belongs to another user"}},
    {"CacheFolderALink",
     [](auto& r) {
         MakeFolder(r / "target", 0700);
         // The link's parent has to exist first, since creating a link makes no folders on the
         // way.
         std::filesystem::create_directories(r / "home" / ".cache");
         std::filesystem::create_directory_symlink(r / "target", r / AccountCache);
         return true;
     },
     nullptr,
     true,
     {},
     {"XDG_RUNTIME_DIR names no folder", "is not a folder"}},
    {"NeitherFolder",
     [](auto&) { return true; },
     nullptr,
     false,
     {},
     {"XDG_RUNTIME_DIR names no folder", "the password database names no home folder"}},
};

// GoogleTest finds this when it prints a parameter; without it a failure would show the struct as
// raw bytes.
void PrintTo(const TLockFolderCase& c, std::ostream* os) { *os << c.Name; }

class LinuxInstanceLockFolder : public ::testing::TestWithParam<TLockFolderCase> {};

TEST_P(LinuxInstanceLockFolder, OnlyPrivateFoldersOfTheUsersHoldTheLock) {
    const TLockFolderCase& c = GetParam();
    TempDir root;
    // The skip leaves the test body at once, so a run without root still checks the remaining
    // cases.
    if (!c.Prepare(root.Path())) GTEST_SKIP() << "needs root to give a folder to another user";
    const auto runtime =
        c.Runtime ? std::optional<std::string>((root.Path() / c.Runtime).string()) : std::nullopt;
    // Neither decoy is created here. If one exists at the end, the lock has followed
    // XDG_CACHE_HOME or HOME instead of the account's home.
    const std::string decoyCache = (root.Path() / "cache").string();
    const std::string decoyHome = (root.Path() / "envhome").string();
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime ? runtime->c_str() : nullptr);
    ScopedEnv cacheEnv("XDG_CACHE_HOME", decoyCache.c_str());
    ScopedEnv homeEnv("HOME", decoyHome.c_str());
    const auto account =
        c.AccountHome ? std::optional<std::filesystem::path>(root.Path() / "home") : std::nullopt;

    LinuxInstanceLock first(account);
    if (c.Expected.empty()) {
        try {
            first.TryAcquire("tuniqueinstance_zestwatch");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            // A search backwards from position 0 can match only there, so the result is 0 exactly
            // when the message starts with this text.
            EXPECT_EQ(message.rfind("Cannot check whether Zestwatch is already running", 0), 0u)
                << message;
            for (const std::string& part : c.InMessage)
                EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
        }
        return;
    }
    ASSERT_TRUE(first.TryAcquire("tuniqueinstance_zestwatch"));
    std::vector<std::filesystem::path> expected;
    for (const std::string& part : c.Expected) expected.push_back(root.Path() / part);
    // The order counts: the runtime folder comes before the account's, and Folder() gives the
    // first of them.
    EXPECT_EQ(first.Folders(), expected);
    EXPECT_EQ(first.Folder(), expected.front());
    for (const auto& folder : expected) {
        struct stat info {};
        // lstat does not follow links, so a link in the folder's place would fail the next check.
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, geteuid());
        // The mask keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0700.
        // The case that starts with a cache folder at 0775 proves the correction here.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    EXPECT_FALSE(std::filesystem::exists(decoyCache));
    EXPECT_FALSE(std::filesystem::exists(decoyHome));
    // Wherever it is, a second holder is kept out while the first holds it.
    LinuxInstanceLock second(account);
    EXPECT_FALSE(second.TryAcquire("tuniqueinstance_zestwatch"));
}

// Gives names such as
// Cases/LinuxInstanceLockFolder.OnlyPrivateFoldersOfTheUsersHoldTheLock/RuntimeUnset.
INSTANTIATE_TEST_SUITE_P(Cases, LinuxInstanceLockFolder, ::testing::ValuesIn(LockFolderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LinuxInstanceLock, StartsWithAndWithoutARuntimeFolderMeetAtTheAccountsLock) {
    // As after "su -" or "sudo -u": one start has XDG_RUNTIME_DIR, the other
    // none; whichever comes first keeps the other out.
    TempDir root;
    MakeFolder(root.Path() / "run", 0700);
    const std::string runtime = (root.Path() / "run").string();
    for (const bool runtimeFirst : {true, false}) {
        SCOPED_TRACE(runtimeFirst ? "runtime folder first" : "runtime folder second");
        // An optional, so that the first start's environment can end before the second's begins
        // while the first lock stays held.
        std::optional<ScopedEnv> firstEnv;
        firstEnv.emplace("XDG_RUNTIME_DIR", runtimeFirst ? runtime.c_str() : nullptr);
        LinuxInstanceLock first(root.Path() / "home");
        ASSERT_TRUE(first.TryAcquire("tuniqueinstance_zestwatch"));
        firstEnv.reset();
        ScopedEnv secondEnv("XDG_RUNTIME_DIR", runtimeFirst ? nullptr : runtime.c_str());
        LinuxInstanceLock second(root.Path() / "home");
        // The start with a runtime folder holds the account's lock as well, and that is the one
        // place where both starts meet.
        EXPECT_FALSE(second.TryAcquire("tuniqueinstance_zestwatch"));
        EXPECT_EQ(second.HolderProcessId(), static_cast<uint32_t>(getpid()));
    }
}

// Without a runtime folder the file lies below the home folder and carries the host, as in
// tuniqueinstance_zestwatch@myhost; in the runtime folder it has the bare name.
TEST(LinuxInstanceLock, TheCacheFoldersFileNamesTheMachine) {
    TempDir root;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", nullptr);
    LinuxInstanceLock lock(root.Path());
    ASSERT_TRUE(lock.TryAcquire("tuniqueinstance_zestwatch"));
    // One byte less than the array is offered, so the last zero stays and even a host name that is
    // cut off is terminated.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_TRUE(std::filesystem::exists(root.Path() / ".cache" / "zestwatch" /
                                        (std::string("tuniqueinstance_zestwatch@") + host)));
}

TEST(NoTrayNotice, SaysWhereTheMenuIsAndOnGnomeWhatToInstall) {
    const char* const gnomeParts[] = {"gnome-shell-extension-appindicator",
                                      "gnome-extensions enable ubuntu-appindicators@ubuntu.com"};
    // The desktop may be a list with colons: "ubuntu:GNOME" has to count as GNOME.
    const struct {
        const char* Desktop;
        bool Gnome;
    } cases[] = {{"", false}, {"KDE", false}, {"GNOME", true}, {"ubuntu:GNOME", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Desktop);
        const std::string text = NoTrayNotice(c.Desktop);
        EXPECT_EQ(text.rfind("This desktop shows no tray icons", 0), 0u) << text;
        EXPECT_NE(text.find("a right-click on the window opens the same menu as the tray icon"),
                  std::string::npos)
            << text;
        // Compares presence with the flag, so the GNOME commands must also be absent on the other
        // desktops.
        for (const char* part : gnomeParts)
            EXPECT_EQ(text.find(part) != std::string::npos, c.Gnome) << part;
    }
}

// On Linux each thread has its own nice value, and a new thread takes that of its creator.
// Lowering just the calling thread would therefore miss the early one, which is why one thread is
// started before the change and one after.
TEST(LinuxProcess, BelowNormalReachesEveryThreadAndLaterOnes) {
    // A thread that exists before the change.
    std::mutex mutex;
    std::condition_variable cv;
    bool lowered = false;
    std::atomic<pid_t> earlyId{0};
    // Below the whole nice range of -20 to 19, so a value that was never written cannot pass the
    // checks.
    std::atomic<int> earlyNice{-100};
    std::thread early([&] {
        // Published before the wait: once it is no longer 0, the main thread knows that this
        // thread exists and may change the priority.
        earlyId = static_cast<pid_t>(syscall(SYS_gettid));
        std::unique_lock lock(mutex);
        // The condition covers a wake without cause and also a notification sent before this
        // thread starts to wait.
        cv.wait(lock, [&] { return lowered; });
        earlyNice = getpriority(PRIO_PROCESS, 0);
    });
    while (earlyId == 0) std::this_thread::yield();

    LinuxProcess process;
    process.SetBelowNormalPriority();
    {
        // Changed under the mutex, so the early thread cannot test the flag and then fall asleep
        // just after the notification.
        std::lock_guard lock(mutex);
        lowered = true;
    }
    cv.notify_all();
    early.join();
    int laterNice = -100;
    std::thread later([&] { laterNice = getpriority(PRIO_PROCESS, 0); });
    later.join();

    // At least, not equal: a test run that was started with a higher nice value passes as well.
    EXPECT_GE(getpriority(PRIO_PROCESS, 0), LinuxProcess::BelowNormalNice);
    EXPECT_GE(earlyNice.load(), LinuxProcess::BelowNormalNice);
    EXPECT_GE(laterNice, LinuxProcess::BelowNormalNice);
    // This is the name of the test program itself, so renaming that program means changing this
    // line.
    EXPECT_EQ(process.ExecutablePath().FileName(), "linux_adapter_tests");
    EXPECT_TRUE(std::filesystem::path(process.ExecutablePath().Text()).is_absolute());
}

}  // namespace
}  // namespace zest::test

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
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "linux/LinuxFolders.h"
#include "linux/LinuxInstanceLock.h"
#include "linux/LinuxProcess.h"
#include "support/ScopedEnv.h"

namespace zest::test {
namespace {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/zestwatch-test-XXXXXX";
        FPath = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(FPath, error);
    }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

TEST(LinuxFolders, ConfigAndAutostartFollowXdgThenHome) {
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
        LinuxFolders folders;
        auto asText = [](const std::optional<std::filesystem::path>& p) {
            return p ? std::optional<std::string>(p->string()) : std::nullopt;
        };
        EXPECT_EQ(asText(folders.LocalAppDataFolder()), c.Config);
        EXPECT_EQ(asText(folders.StartupFolder()), c.Autostart);
    }
}

TEST(LinuxInstanceLock, OneHolderAtATimeAndTheNameIsFreeAfterward) {
    TempDir runtime;
    chmod(runtime.Path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    {
        LinuxInstanceLock first;
        EXPECT_TRUE(first.TryAcquire("tuniqueinstance_zestwatch"));
        LinuxInstanceLock second;
        EXPECT_FALSE(second.TryAcquire("tuniqueinstance_zestwatch"));
        LinuxInstanceLock other;
        EXPECT_TRUE(other.TryAcquire("tuniqueinstance_other"));
        EXPECT_TRUE(std::filesystem::exists(runtime.Path() / "tuniqueinstance_zestwatch"));
    }
    // The file stays behind, but no one holds it: it does not block.
    LinuxInstanceLock next;
    EXPECT_TRUE(next.TryAcquire("tuniqueinstance_zestwatch"));
}

TEST(LinuxInstanceLock, AHolderThatDiedLeavesTheNameFree) {
    TempDir runtime;
    chmod(runtime.Path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        LinuxInstanceLock held;
        const char ok = held.TryAcquire("tuniqueinstance_zestwatch") ? 1 : 0;
        [[maybe_unused]] auto n = write(ready[1], &ok, 1);
        pause();  // killed by the parent
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    LinuxInstanceLock blocked;
    EXPECT_FALSE(blocked.TryAcquire("tuniqueinstance_zestwatch"));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    LinuxInstanceLock after;
    EXPECT_TRUE(after.TryAcquire("tuniqueinstance_zestwatch"));
}

TEST(LinuxInstanceLock, RuntimeFolderIsPrivateOrTheUsersOwnFallback) {
    const std::filesystem::path fallback = "/tmp/zestwatch-" + std::to_string(geteuid());
    TempDir open;
    chmod(open.Path().c_str(), 0777);  // anyone could plant the name here
    TempDir own;
    chmod(own.Path().c_str(), 0700);
    struct TCase {
        const char* Runtime;
        std::filesystem::path Expected;
    } cases[] = {
        {own.Path().c_str(), own.Path()}, {open.Path().c_str(), fallback}, {nullptr, fallback},
        {"relative/run", fallback},       {"/nonexistent/run", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Runtime ? c.Runtime : "(unset)");
        ScopedEnv env("XDG_RUNTIME_DIR", c.Runtime);
        const auto folder = LinuxInstanceLock::RuntimeFolder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, c.Expected);
        struct stat info {};
        ASSERT_EQ(lstat(folder->c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_mode & 022, 0u);
    }
}

TEST(LinuxProcess, BelowNormalReachesEveryThreadAndLaterOnes) {
    // A thread that exists before the change.
    std::mutex mutex;
    std::condition_variable cv;
    bool lowered = false;
    std::atomic<pid_t> earlyId{0};
    std::atomic<int> earlyNice{-100};
    std::thread early([&] {
        earlyId = static_cast<pid_t>(syscall(SYS_gettid));
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return lowered; });
        earlyNice = getpriority(PRIO_PROCESS, 0);
    });
    while (earlyId == 0) std::this_thread::yield();

    LinuxProcess process;
    process.SetBelowNormalPriority();
    {
        std::lock_guard lock(mutex);
        lowered = true;
    }
    cv.notify_all();
    early.join();
    int laterNice = -100;
    std::thread later([&] { laterNice = getpriority(PRIO_PROCESS, 0); });
    later.join();

    EXPECT_GE(getpriority(PRIO_PROCESS, 0), LinuxProcess::BelowNormalNice);
    EXPECT_GE(earlyNice.load(), LinuxProcess::BelowNormalNice);
    EXPECT_GE(laterNice, LinuxProcess::BelowNormalNice);
    EXPECT_EQ(process.ExecutablePath().filename(), "linux_adapter_tests");
    EXPECT_TRUE(process.ExecutablePath().is_absolute());
}

}  // namespace
}  // namespace zest::test

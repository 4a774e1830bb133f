// The X server's own screen saver, suspended through MIT-SCREEN-SAVER, on a
// private Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "TestProcess.h"
#include "linux/XScreenSaverSuspend.h"

// Last: Xlib's macros (None, Status, ...) clash with other headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on

namespace zest::test {
namespace {

class XScreenSaverSuspendTest : public ::testing::Test {
protected:
    void SetUp() override {
        FServer = std::make_unique<TChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp"});
        auto number = FServer->ReadLine(30s);
        ASSERT_TRUE(number) << "Xvfb did not start";
        Name = ":" + *number;
        FObserver = XOpenDisplay(Name.c_str());
        ASSERT_NE(FObserver, nullptr);
        // Blank after one idle second, so that a running saver shows soon.
        XSetScreenSaver(FObserver, 1, 0, PreferBlanking, AllowExposures);
        XSync(FObserver, False);
    }
    void TearDown() override {
        if (FObserver) XCloseDisplay(FObserver);
    }

    XScreenSaverInfo Info() {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(FObserver, DefaultRootWindow(FObserver), &info);
        return info;
    }
    bool SaverOn() { return Info().state == ScreenSaverOn; }
    // The server's own count of the time since the last input (or Wake).
    std::chrono::milliseconds Idle() { return std::chrono::milliseconds(Info().idle); }
    // Wakes the server's screen saver as a key press would.
    void Wake() {
        XForceScreenSaver(FObserver, ScreenSaverReset);
        XSync(FObserver, False);
    }

    std::string Name;

private:
    std::unique_ptr<TChildProcess> FServer;
    Display* FObserver = nullptr;
};

TEST_F(XScreenSaverSuspendTest, SuspendedSaverStaysOffUntilResumedOrTheHolderGoes) {
    // Without suspension the saver starts: the check below can see it.
    ASSERT_TRUE(WaitUntil([&] { return SaverOn(); }, 20s));
    Wake();

    auto suspend = std::make_unique<TXScreenSaverSuspend>(Name);
    ASSERT_TRUE(suspend->SetSuspended(true));
    EXPECT_TRUE(suspend->SetSuspended(true));  // held already
    Wake();
    // Three times the saver's timeout on the server's clock, which starts
    // the saver, with nothing starting it.
    ASSERT_TRUE(WaitUntil([&] { return Idle() >= 3s; }, 20s));
    EXPECT_FALSE(SaverOn());

    EXPECT_TRUE(suspend->SetSuspended(false));
    EXPECT_TRUE(WaitUntil([&] { return SaverOn(); }, 20s));
    Wake();

    // Destroyed while held: its connection closes and the server resumes.
    ASSERT_TRUE(suspend->SetSuspended(true));
    suspend.reset();
    EXPECT_TRUE(WaitUntil([&] { return SaverOn(); }, 20s));
}

TEST(XScreenSaverSuspend, NoDisplayRefuses) {
    TXScreenSaverSuspend suspend(":987654");
    EXPECT_FALSE(suspend.SetSuspended(true));
    EXPECT_TRUE(suspend.SetSuspended(false));
}

}  // namespace
}  // namespace zest::test

#include <gtest/gtest.h>

#include "wayland/CornerChoice.h"

namespace zest {
namespace {

struct TChoiceCase {
    const char* Name;
    TSessionOffer Offer;
    TCornerAdapter Expected;
};

const TChoiceCase ChoiceCases[] = {
    {"X11Session", {false, false, false, false}, TCornerAdapter::X11},
    {"Wlroots", {true, true, true, true}, TCornerAdapter::Wlroots},
    {"LayerShellWithoutVirtualKeyboard", {true, true, true, false}, TCornerAdapter::Unsupported},
    // KWin: layer shell, no virtual keyboard, fake input when it grants it.
    {"KWinWithFakeInput", {true, true, true, false, true}, TCornerAdapter::KWin},
    {"FakeInputWithoutLayerShell", {true, true, false, false, true}, TCornerAdapter::Unsupported},
    {"BothKeyInputsTakesTheVirtualKeyboard",
     {true, true, true, true, true},
     TCornerAdapter::Wlroots},
    {"NeitherProtocol", {true, true, false, false}, TCornerAdapter::Unsupported},
    // XDG_SESSION_TYPE says Wayland but WAYLAND_DISPLAY answers nothing:
    // X11 would see only Xwayland's windows.
    {"WaylandSessionThatDoesNotAnswer", {true, false, false, false}, TCornerAdapter::Unsupported},
    // A compositor reached from an X11 session (nested, for example).
    {"NestedCompositorOfferingBoth", {false, true, true, true}, TCornerAdapter::Wlroots},
};

class CornerChoiceTest : public testing::TestWithParam<TChoiceCase> {};

TEST_P(CornerChoiceTest, ChoosesTheAdapterFromWhatTheSessionOffers) {
    EXPECT_EQ(ChooseDesktop(GetParam().Offer).Corner, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Offers, CornerChoiceTest, testing::ValuesIn(ChoiceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The screen is kept awake by the session's own requests everywhere; an idle
// inhibitor joins them where the compositor offers one and a layer shell to
// hang its surface on, whichever corner adapter is chosen beside it.
struct TSleepCase {
    const char* Name;
    TSessionOffer Offer;
    TDesktopChoice Expected;
};

const TSleepCase SleepCases[] = {
    {"X11Session", {}, {TCornerAdapter::X11, TSleepAdapter::Session}},
    {"WlrootsWithIdleInhibit",
     {.WaylandSession = true,
      .WaylandAnswers = true,
      .LayerShell = true,
      .VirtualKeyboard = true,
      .IdleInhibit = true},
     {TCornerAdapter::Wlroots, TSleepAdapter::WaylandIdleAlso}},
    {"WlrootsWithoutIdleInhibit",
     {.WaylandSession = true, .WaylandAnswers = true, .LayerShell = true, .VirtualKeyboard = true},
     {TCornerAdapter::Wlroots, TSleepAdapter::Session}},
    {"KWinWithIdleInhibit",
     {.WaylandSession = true,
      .WaylandAnswers = true,
      .LayerShell = true,
      .KWinFakeInput = true,
      .IdleInhibit = true},
     {TCornerAdapter::KWin, TSleepAdapter::WaylandIdleAlso}},
    // KDE Plasma started from outside the installed program: no corner, but
    // the inhibitor still works.
    {"UnsupportedCornerStillInhibits",
     {.WaylandSession = true, .WaylandAnswers = true, .LayerShell = true, .IdleInhibit = true},
     {TCornerAdapter::Unsupported, TSleepAdapter::WaylandIdleAlso}},
    // GNOME: an idle inhibitor but no layer shell to hang its surface on.
    {"IdleInhibitWithoutLayerShell",
     {.WaylandSession = true, .WaylandAnswers = true, .IdleInhibit = true},
     {TCornerAdapter::Unsupported, TSleepAdapter::Session}},
    {"WaylandSessionThatDoesNotAnswer",
     {.WaylandSession = true, .LayerShell = true, .VirtualKeyboard = true, .IdleInhibit = true},
     {TCornerAdapter::Unsupported, TSleepAdapter::Session}},
    {"NestedCompositorOfferingAll",
     {.WaylandAnswers = true, .LayerShell = true, .VirtualKeyboard = true, .IdleInhibit = true},
     {TCornerAdapter::Wlroots, TSleepAdapter::WaylandIdleAlso}},
};

class DesktopChoiceTest : public testing::TestWithParam<TSleepCase> {};

TEST_P(DesktopChoiceTest, ChoosesTheSleepAdapterBesideTheCorner) {
    const TDesktopChoice choice = ChooseDesktop(GetParam().Offer);
    EXPECT_EQ(choice.Corner, GetParam().Expected.Corner);
    EXPECT_EQ(choice.Sleep, GetParam().Expected.Sleep);
}

INSTANTIATE_TEST_SUITE_P(Offers, DesktopChoiceTest, testing::ValuesIn(SleepCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The full-screen question goes to the X server with the X11 corner only: a
// Wayland session's X server sees Xwayland's windows alone.
struct TFullscreenCase {
    const char* Name;
    TSessionOffer Offer;
    TFullscreenAdapter Expected;
};

const TFullscreenCase FullscreenCases[] = {
    {"X11Session", {}, TFullscreenAdapter::X11},
    {"Wlroots",
     {.WaylandSession = true, .WaylandAnswers = true, .LayerShell = true, .VirtualKeyboard = true},
     TFullscreenAdapter::CannotTell},
    {"KWin",
     {.WaylandSession = true, .WaylandAnswers = true, .LayerShell = true, .KWinFakeInput = true},
     TFullscreenAdapter::CannotTell},
    {"UnsupportedCorner",
     {.WaylandSession = true, .WaylandAnswers = true},
     TFullscreenAdapter::CannotTell},
    {"WaylandSessionThatDoesNotAnswer", {.WaylandSession = true}, TFullscreenAdapter::CannotTell},
    {"NestedCompositor",
     {.WaylandAnswers = true, .LayerShell = true, .VirtualKeyboard = true},
     TFullscreenAdapter::CannotTell},
};

class FullscreenChoiceTest : public testing::TestWithParam<TFullscreenCase> {};

TEST_P(FullscreenChoiceTest, AsksTheXServerOnlyForTheX11Corner) {
    EXPECT_EQ(ChooseDesktop(GetParam().Offer).Fullscreen, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Offers, FullscreenChoiceTest, testing::ValuesIn(FullscreenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UnsupportedCornerNotice, NamesTheDesktopsOwnSettingOrWhatToInstall) {
    const std::string plain = UnsupportedCornerNotice("");
    EXPECT_NE(plain.find("does not let programs watch a screen corner"), std::string::npos);
    EXPECT_EQ(plain.find("Settings"), std::string::npos);
    const std::string gnome = UnsupportedCornerNotice("ubuntu:GNOME");
    EXPECT_NE(gnome.find("keeps its own hot corner (Settings > Multitasking > Hot Corner)"),
              std::string::npos);
    for (const std::string& text : {plain, gnome})
        EXPECT_NE(text.find("needs an X11 session, KDE Plasma or a wlroots compositor"),
                  std::string::npos)
            << text;
    const std::string kde = UnsupportedCornerNotice("KDE");
    EXPECT_NE(kde.find("Install Zestwatch"), std::string::npos);
    EXPECT_NE(kde.find("org_kde_kwin_fake_input"), std::string::npos);
    // A name is matched whole, not as part of another.
    EXPECT_EQ(UnsupportedCornerNotice("GNOME-Flashback-Like"), plain);
}

struct TOutputCase {
    const char* Name;
    std::vector<TOutputBox> Outputs;
    std::optional<size_t> Expected;
};

const TOutputCase OutputCases[] = {
    {"None", {}, std::nullopt},
    {"OneAtTheOrigin", {{0, 0, 1280, 720}}, 0},
    {"TheOneAtTheOriginAmongOthers", {{1280, 0, 1280, 720}, {0, 0, 1280, 720}}, 1},
    // The origin inside an output that begins left of and above it.
    {"OriginInsideAnOutput", {{-1280, -100, 1920, 1080}, {640, 0, 800, 600}}, 0},
    // Two monitors of different heights aligned at the bottom: (0, 0) is
    // above the shorter left one.
    {"BottomAlignedLeftIsShorter", {{0, 360, 1280, 720}, {1280, 0, 1920, 1080}}, 0},
    {"LeftMostWithoutTheOrigin", {{1280, 0, 800, 600}, {100, 50, 800, 600}}, 1},
    {"TopMostOfTheLeftMost", {{100, 700, 800, 600}, {100, 50, 800, 600}, {900, 0, 10, 10}}, 1},
    // An output that ends at the origin does not contain it.
    {"EndingAtTheOrigin", {{-800, -600, 800, 600}, {0, 10, 800, 600}}, 0},
    {"NegativeLeftMost", {{10, 10, 800, 600}, {-1920, 200, 1920, 1080}}, 1},
    // Its size not known yet (0 x 0): contains nothing, but still counts
    // by its place.
    {"UnsizedAtTheOrigin", {{0, 0, 0, 0}, {5, 0, 800, 600}}, 0},
};

class CornerOutputTest : public testing::TestWithParam<TOutputCase> {};

TEST_P(CornerOutputTest, TakesTheOriginsOutputElseTheLeftMostThenTopMost) {
    EXPECT_EQ(ChooseCornerOutput(GetParam().Outputs), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CornerOutputTest, testing::ValuesIn(OutputCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zest

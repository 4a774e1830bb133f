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
    EXPECT_EQ(ChooseCornerAdapter(GetParam().Offer), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Offers, CornerChoiceTest, testing::ValuesIn(ChoiceCases),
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

}  // namespace
}  // namespace zest

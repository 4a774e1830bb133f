#include "app/DesktopServices.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "linux/SleepInhibitor.h"
#include "linux/X11FullscreenState.h"
#include "linux/X11InputState.h"
#include "linux/X11KeyInput.h"
#include "linux/X11MouseHook.h"
#include "linux/XScreenSaverSuspend.h"
#include "wayland/CornerChoice.h"
#include "wayland/KWinFakeInputKeyInput.h"
#include "wayland/WaylandConnection.h"
#include "wayland/WaylandCornerHook.h"
#include "wayland/WaylandIdleInhibitor.h"
#include "wayland/WaylandKeyInput.h"

namespace zest {
namespace {

// Where the hot corner cannot work: says so each time it is switched on, at
// start as well, and installs nothing (the check mark stays as the user set
// it).
class TUnsupportedCornerHook : public IMouseHook {
public:
    explicit TUnsupportedCornerHook(std::function<void()> tell) : FTell(std::move(tell)) {}
    THookHandle SetHook(IMouseHookSink&) override {
        if (FTell) FTell();
        return 0;
    }
    void Unhook(THookHandle) override {}
    intptr_t CallNextHook(THookHandle, int, uint32_t, const TPoint&) override { return 0; }

private:
    std::function<void()> FTell;
};

}  // namespace

TDesktopServices MakeDesktopServices(std::function<void(const std::string&)> tell) {
    std::shared_ptr<TWaylandConnection> wayland = TWaylandConnection::Open();
    if (wayland)
        // Both go to standard error; the one that leaves the corner without a
        // connection is also told in a box.
        wayland->SetLossReport([tell](const std::string& text, bool mended) {
            std::fprintf(stderr, "zestwatch: %s\n", text.c_str());
            if (!mended) tell(text);
        });
    TSessionOffer offer;
    offer.WaylandSession = IsWaylandSession();
    offer.WaylandAnswers = wayland != nullptr;
    offer.LayerShell = wayland && wayland->HasLayerShell();
    offer.VirtualKeyboard = wayland && wayland->HasVirtualKeyboard();
    offer.IdleInhibit = wayland && wayland->HasIdleInhibit();
    // KWin offers its fake input only to the installed program.
    offer.KWinFakeInput = wayland && wayland->HasFakeInput();

    TDesktopServices services;
    const TDesktopChoice choice = ChooseDesktop(offer);
    const TCornerAdapter adapter = choice.Corner;
    if (adapter == TCornerAdapter::Wlroots || adapter == TCornerAdapter::KWin) {
        auto corner = std::make_shared<TWaylandCornerHook>(wayland);
        services.MouseHook = corner;
        services.InputState = corner;
        if (adapter == TCornerAdapter::KWin)
            services.KeyInput = std::make_shared<TKWinFakeInputKeyInput>(wayland);
        else
            services.KeyInput = std::make_shared<TWaylandKeyInput>(wayland);
    } else {
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        if (adapter == TCornerAdapter::Unsupported)
            services.MouseHook = std::make_shared<TUnsupportedCornerHook>(
                [tell, text = UnsupportedCornerNotice(desktop ? desktop : "")] { tell(text); });
        else
            services.MouseHook = std::make_shared<X11MouseHook>();
        // The chord's keys and the questions about buttons and keys share one
        // connection; the hook's events need one of their own.
        auto connection = std::make_shared<TX11Connection>();
        services.KeyInput = std::make_shared<X11KeyInput>(connection);
        services.InputState = std::make_shared<X11InputState>(connection);
    }
    if (choice.Fullscreen == TFullscreenAdapter::X11)
        services.Fullscreen = std::make_shared<X11FullscreenState>();
    else
        services.Fullscreen = std::make_shared<TUnknownFullscreenState>();
    auto sleep = std::make_unique<TSleepInhibitor>(std::make_unique<TXScreenSaverSuspend>());
    if (choice.Sleep == TSleepAdapter::WaylandIdleAlso)
        services.ExecutionState =
            std::make_shared<TWaylandExecutionState>(std::move(sleep), wayland);
    else
        services.ExecutionState = std::move(sleep);
    return services;
}

}  // namespace zest

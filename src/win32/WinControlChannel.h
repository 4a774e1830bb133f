// The running instance's window that a later start asks to show the timer.
#pragma once

#include "ports/System.h"

namespace zest::win {

// The control channel between starts of one session: the running instance
// offers a hidden window of its own (class "ZestwatchControl"), made on the
// thread that calls Offer and served by that thread's message loop; a later
// start sends it WM_COPYDATA (SendMessageTimeout) and lets it take the
// foreground. A request from a process of another session is refused.
class TWinControlChannel : public IControlChannel {
public:
    TWinControlChannel() = default;
    ~TWinControlChannel() override;
    TWinControlChannel(const TWinControlChannel&) = delete;
    TWinControlChannel& operator=(const TWinControlChannel&) = delete;

    void Offer(IControlRequests& requests) override;
    TControlAnswer AskToShow(int timeoutMs) override;

    // What the window does with one WM_COPYDATA: true when served.
    bool Receive(void* sender, unsigned long long command);

private:
    IControlRequests* FRequests = nullptr;
    void* FWindow = nullptr;
};

}  // namespace zest::win

// The running instance's window that a later start or the command line asks.
#pragma once

#include <optional>
#include <string>

#include "ports/System.h"

namespace zest::win {

// The control channel between starts of one session: the running instance
// offers a hidden window of its own (class "ZestwatchControl"), made on the
// thread that calls Offer and served by that thread's message loop; a later
// start sends it WM_COPYDATA (SendMessageTimeout) and lets it take the
// foreground. A request from a process of another session is refused.
//
// The status is asked the same way; the instance answers, before it returns
// from the request, with a WM_COPYDATA of its own to the asking window (which
// the asking thread takes while it waits in SendMessageTimeout), holding the
// status as EncodeStatus writes it.
class TWinControlChannel : public IControlChannel {
public:
    TWinControlChannel() = default;
    ~TWinControlChannel() override;
    TWinControlChannel(const TWinControlChannel&) = delete;
    TWinControlChannel& operator=(const TWinControlChannel&) = delete;

    void Offer(IControlRequests& requests) override;
    TControlAnswer AskToShow(int timeoutMs) override;

    // What the window does with one WM_COPYDATA from the window `sender`:
    // true when served.
    bool Receive(void* sender, unsigned long long command, const void* data, unsigned long size);

private:
    IControlRequests* FRequests = nullptr;
    void* FWindow = nullptr;
};

// The command line's client of the running instance. Used on one thread;
// each call blocks it at most about two seconds. WaitForChange polls: it
// sleeps for a part of a second and answers whether the instance's window
// is still there.
class TWinControlClient : public IControlClient {
public:
    TWinControlClient();
    ~TWinControlClient() override;
    TWinControlClient(const TWinControlClient&) = delete;
    TWinControlClient& operator=(const TWinControlClient&) = delete;

    std::optional<TStatus> ReadStatus() override;
    bool Send(const TControlRequest& request) override;
    TWait WaitForChange(int timeoutMs) override;
    std::optional<uint32_t> HoldingProcess() override;

    // Called by the reply window's procedure with the answer's text.
    void TakeAnswer(std::string text) { FAnswer = std::move(text); }

private:
    // Sends one request with its data; false when nobody took it in time.
    bool Ask(unsigned long long command, const void* data, unsigned long size);

    void* FReplyWindow = nullptr;
    std::optional<std::string> FAnswer;
};

}  // namespace zest::win

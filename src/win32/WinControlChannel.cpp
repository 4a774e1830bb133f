#include "win32/WinControlChannel.h"

#include <algorithm>

#include "core/ControlStatus.h"
#include "win32/WinApi.h"
#include "win32/WinHandles.h"

namespace zest::win {

namespace {

const wchar_t* const CONTROL_CLASS = L"ZestwatchControl";
const wchar_t* const REPLY_CLASS = L"ZestwatchControlReply";
// WM_COPYDATA's dwData: "show the main window", a request (two bytes: the
// TControlAction and its switch), "answer with the status", and the answer.
constexpr ULONG_PTR CONTROL_SHOW = 0x5A570001;
constexpr ULONG_PTR CONTROL_REQUEST = 0x5A570002;
constexpr ULONG_PTR CONTROL_STATUS = 0x5A570003;
constexpr ULONG_PTR CONTROL_STATUS_ANSWER = 0x5A570004;
// How long each side waits for the other.
constexpr UINT kAnswerMs = 2000;

// The object that a window of this file was made for (CreateWindowEx's last
// argument), kept in its user data from WM_NCCREATE on.
template <typename TOwner>
TOwner* OwnerOf(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return reinterpret_cast<TOwner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* channel = OwnerOf<TWinControlChannel>(window, message, lParam);
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    return channel && data &&
           channel->Receive(reinterpret_cast<HWND>(wParam), data->dwData, data->lpData,
                            data->cbData);
}

LRESULT CALLBACK ReplyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* client = OwnerOf<TWinControlClient>(window, message, lParam);
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!client || !data || data->dwData != CONTROL_STATUS_ANSWER || !data->lpData) return 0;
    client->TakeAnswer(std::string(static_cast<const char*>(data->lpData), data->cbData));
    return 1;
}

bool SessionOf(DWORD process, DWORD& session) { return ProcessIdToSessionId(process, &session); }

HWND FindControlWindow() { return FindWindowExW(nullptr, nullptr, CONTROL_CLASS, nullptr); }

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// Sends one WM_COPYDATA and waits for it to be served; true when the
// receiver answered nonzero within `timeoutMs`. The calling thread takes
// messages sent to its own windows meanwhile.
bool SendCopyData(HWND to, HWND from, ULONG_PTR command, const void* data, DWORD size,
                  UINT timeoutMs) {
    COPYDATASTRUCT copy{command, size, const_cast<void*>(data)};
    DWORD_PTR served = 0;
    return SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                               reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, timeoutMs, &served) &&
           served != 0;
}

}  // namespace

TWinControlChannel::~TWinControlChannel() {
    if (FWindow) DestroyWindow(static_cast<HWND>(FWindow));
}

void TWinControlChannel::Offer(IControlRequests& requests) {
    FRequests = &requests;
    if (FWindow) return;
    // Top-level (not message-only), so that FindWindowEx in a later start
    // finds it.
    FWindow = MakeWindow(CONTROL_CLASS, ControlWindowProc, WS_EX_TOOLWINDOW, WS_POPUP, nullptr,
                         this, L"Zestwatch");
}

bool TWinControlChannel::Receive(void* sender, unsigned long long command, const void* data,
                                 unsigned long size) {
    if (!FRequests) return false;
    // Only the session's own programs may ask: a window handle from another
    // session's process is refused.
    DWORD senderProcess = 0;
    DWORD senderSession = 0;
    DWORD ownSession = 0;
    if (!sender || !GetWindowThreadProcessId(static_cast<HWND>(sender), &senderProcess) ||
        !SessionOf(senderProcess, senderSession) || !SessionOf(GetCurrentProcessId(), ownSession) ||
        senderSession != ownSession)
        return false;
    switch (command) {
        case CONTROL_SHOW:
            FRequests->ShowRequested();
            return true;
        case CONTROL_REQUEST: {
            if (!data || size != 2) return false;
            const auto* bytes = static_cast<const unsigned char*>(data);
            if (bytes[0] < static_cast<unsigned char>(TControlAction::Show) ||
                bytes[0] > static_cast<unsigned char>(TControlAction::SetPreventSleep) ||
                bytes[1] > 1)
                return false;
            FRequests->ControlRequested({static_cast<TControlAction>(bytes[0]), bytes[1] == 1});
            return true;
        }
        case CONTROL_STATUS: {
            const std::string text = EncodeStatus(FRequests->Status());
            return SendCopyData(static_cast<HWND>(sender), static_cast<HWND>(FWindow),
                                CONTROL_STATUS_ANSWER, text.data(), static_cast<DWORD>(text.size()),
                                kAnswerMs);
        }
        default:
            return false;
    }
}

TControlAnswer TWinControlChannel::AskToShow(int timeoutMs) {
    TControlAnswer answer;
    // The request names its sender by a window of this process: a
    // message-only window does (the receiver asks for its process).
    HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    // An instance that holds the name but is still starting may not have
    // made its window yet: looked for again until the time is up.
    while (!answer.Answered) {
        HWND window = FindControlWindow();
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        if (window) {
            const DWORD process = ProcessOf(window);
            answer.ProcessId = process;
            // The running instance may bring its window to the front.
            AllowSetForegroundWindow(process);
            // No answer in time, or refused: not asked again.
            answer.Answered = SendCopyData(window, sender, CONTROL_SHOW, nullptr, 0,
                                           static_cast<UINT>(deadline - now));
            if (!answer.Answered) break;
        } else {
            Sleep(static_cast<DWORD>(std::min<ULONGLONG>(50, deadline - now)));
        }
    }
    if (sender) DestroyWindow(sender);
    return answer;
}

TWinControlClient::TWinControlClient()
    : FReplyWindow(
          MakeWindow(REPLY_CLASS, ReplyWindowProc, 0, 0, HWND_MESSAGE, this, L"Zestwatch")) {}

TWinControlClient::~TWinControlClient() {
    if (FReplyWindow) DestroyWindow(static_cast<HWND>(FReplyWindow));
}

bool TWinControlClient::Ask(unsigned long long command, const void* data, unsigned long size) {
    HWND window = FindControlWindow();
    if (!window || !FReplyWindow) return false;
    // A Show may bring the instance's window to the front.
    AllowSetForegroundWindow(ProcessOf(window));
    return SendCopyData(window, static_cast<HWND>(FReplyWindow), command, data, size, kAnswerMs);
}

std::optional<TStatus> TWinControlClient::ReadStatus() {
    FAnswer.reset();
    if (!Ask(CONTROL_STATUS, nullptr, 0) || !FAnswer) return std::nullopt;
    return DecodeStatus(*FAnswer);
}

bool TWinControlClient::Send(const TControlRequest& request) {
    if (request.Action == TControlAction::Show) return Ask(CONTROL_SHOW, nullptr, 0);
    const unsigned char bytes[2] = {static_cast<unsigned char>(request.Action),
                                    static_cast<unsigned char>(request.On ? 1 : 0)};
    return Ask(CONTROL_REQUEST, bytes, sizeof(bytes));
}

std::optional<uint32_t> TWinControlClient::HoldingProcess() {
    HWND window = FindControlWindow();
    if (!window) return std::nullopt;
    return ProcessOf(window);
}

IControlClient::TWait TWinControlClient::WaitForChange(int timeoutMs) {
    Sleep(static_cast<DWORD>(std::clamp(timeoutMs, 0, 500)));
    return FindControlWindow() ? TWait::Changed : TWait::Gone;
}

}  // namespace zest::win

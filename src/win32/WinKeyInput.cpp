#include "win32/WinKeyInput.h"

#include <string>

#include "win32/WinApi.h"
#include "win32/WinMouseHook.h"

namespace zest::win {

namespace {
void SendKey(uint8_t virtualKey, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = 0;
    input.ki.dwFlags = flags;
    input.ki.time = 0;
    SendInput(1, &input, sizeof(input));
}
}  // namespace

void TWinKeyInput::Press(uint8_t virtualKey) { SendKey(virtualKey, 0); }
void TWinKeyInput::Release(uint8_t virtualKey) { SendKey(virtualKey, KEYEVENTF_KEYUP); }

bool TWinInputState::ButtonHeld(uint8_t virtualKey) {
    int key = virtualKey;
    // GetAsyncKeyState reports the physical buttons; follow a swapped mouse.
    if (GetSystemMetrics(SM_SWAPBUTTON)) {
        if (virtualKey == VK_LBUTTON)
            key = VK_RBUTTON;
        else if (virtualKey == VK_RBUTTON)
            key = VK_LBUTTON;
    }
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

bool TWinInputState::GetKeyboardState(uint8_t table[256]) {
    for (int key = 0; key < 256; ++key) table[key] = (GetAsyncKeyState(key) & 0x8000) ? 0x80 : 0;
    return true;
}

bool TWinInputState::GetCursorPos(TPoint& point) {
    POINT p{};
    if (!::GetCursorPos(&p)) return false;
    point = PrimaryCornerFramePoint(FCorner.load(), {p.x, p.y});
    return true;
}

namespace {
// A desktop's name; empty when it cannot be read.
std::wstring DesktopName(HDESK desktop) {
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!desktop || !GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name), &needed))
        return {};
    return name;
}
}  // namespace

bool TWinInputState::MaySendKeys() {
    // Opening the input desktop is refused while it is a secure desktop.
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!input) return false;
    const std::wstring inputName = DesktopName(input);
    CloseDesktop(input);
    // The calling thread's desktop is the program's (a thread's handle, not
    // to be closed).
    const std::wstring ownName = DesktopName(GetThreadDesktop(GetCurrentThreadId()));
    return !inputName.empty() && _wcsicmp(inputName.c_str(), ownName.c_str()) == 0;
}

}  // namespace zest::win

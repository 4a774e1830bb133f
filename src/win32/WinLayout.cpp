/*
 * Turns design pixels into a window's own pixels, measures texts in fonts made at that scale, and
 * sizes and places top-level windows. No state is kept here: each call asks the system afresh, so
 * a changed dpi, font or taskbar counts at the next call. The placing functions work from the
 * window's current outer size, so a window is resized before it is centred or moved back in.
 */
#include "win32/WinLayout.h"

#include <algorithm>

namespace zest::win {

// MulDiv rounds to the nearest pixel: at 96 dpi, 25 design pixels give 20 and 1 gives 1 (from
// 0.8), where plain integer division would give 0.
int Scale(int designPixels, UINT dpi) {
    return MulDiv(designPixels, static_cast<int>(dpi), DESIGN_DPI);
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One character more, for the terminator GetWindowTextW writes; the resize below cuts it off
    // again.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

HFONT MakeFont(int designHeight, UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font = metrics.lfMessageFont;
    else
        lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    // A negative height is the character height, without internal leading.
    font.lfHeight = -Scale(designHeight, dpi);
    // Zero lets the system choose the width that fits the new height.
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    return CreateFontIndirectW(&font);
}

SIZE TextExtent(HWND window, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The caller's font must leave the device context before it can be deleted.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

UINT DpiOf(HWND window) {
    const UINT dpi = window ? GetDpiForWindow(window) : 0;
    return dpi ? dpi : 96;
}

HICON LoadProgramIcon(int width, int height) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_RESOURCE),
                                         IMAGE_ICON, width, height, LR_DEFAULTCOLOR | LR_SHARED));
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT WorkArea(HWND window, DWORD which) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, which), &monitor);
    return monitor.rcWork;
}

void MoveWindowTo(HWND window, LONG left, LONG top) {
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool SetClientSize(HWND window, int width, int height) {
    RECT rect{0, 0, width, height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    AdjustWindowRectExForDpi(&rect, style, FALSE, exStyle, DpiOf(window));
    const RECT before = WindowRect(window);
    // The adjusted rectangle's left and top go negative by the frame, so the outer size is the
    // difference of the edges.
    const LONG newWidth = rect.right - rect.left, newHeight = rect.bottom - rect.top;
    if (before.right - before.left == newWidth && before.bottom - before.top == newHeight)
        return false;
    SetWindowPos(window, nullptr, 0, 0, newWidth, newHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void CenterOnScreen(HWND window) {
    const RECT rect = WindowRect(window);
    const RECT area = WorkArea(window, MONITOR_DEFAULTTOPRIMARY);
    MoveWindowTo(window, area.left + (area.right - area.left - (rect.right - rect.left)) / 2,
                 area.top + (area.bottom - area.top - (rect.bottom - rect.top)) / 2);
}

void KeepInWorkArea(HWND window) {
    const RECT rect = WindowRect(window);
    const RECT area = WorkArea(window, MONITOR_DEFAULTTONEAREST);
    // In a work area from 0 to 1920, a window 300 wide at 1800 moves to 1620; one 2000 wide would
    // get -80, which the outer max raises to 0.
    const LONG left =
        std::max(area.left, std::min(rect.left, area.right - (rect.right - rect.left)));
    const LONG top = std::max(area.top, std::min(rect.top, area.bottom - (rect.bottom - rect.top)));
    if (left != rect.left || top != rect.top) MoveWindowTo(window, left, top);
}

}  // namespace zest::win

// Sizes, fonts and places of the Win32 windows: design pixels are given at
// 120 dpi and scaled to a window's own dpi (per-monitor aware). GUI thread.
#pragma once

#include <string>

#include "win32/WinApi.h"

namespace zest::win {

constexpr int ICON_RESOURCE = 1;
constexpr int DESIGN_DPI = 120;

int Scale(int designPixels, UINT dpi);
std::wstring WindowText(HWND window);
// The system's message font at a design height; the caller deletes it.
HFONT MakeFont(int designHeight, UINT dpi);
SIZE TextExtent(HWND window, HFONT font, const std::wstring& text);
// A window's dpi; 96 for none.
UINT DpiOf(HWND window);
// Shared: loaded once per size, owned by the system, never destroyed.
HICON LoadProgramIcon(int width, int height);
RECT WindowRect(HWND window);
// The work area (the screen without the taskbar) of the monitor a window is
// on, or of the primary monitor.
RECT WorkArea(HWND window, DWORD which);
void MoveWindowTo(HWND window, LONG left, LONG top);
// Resizes a window so that its client area has the given size, keeping its
// top-left corner; says whether its size changed.
bool SetClientSize(HWND window, int width, int height);
void CenterOnScreen(HWND window);
// Moves a window that sticks out of its monitor's work area back in (its
// top-left corner first where it is larger). A window that grows with its
// content keeps its top-left corner, so a long caption would otherwise push
// its right part, with the close button, off the screen.
void KeepInWorkArea(HWND window);

}  // namespace zest::win

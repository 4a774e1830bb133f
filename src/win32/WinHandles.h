// Owners of system handles and COM pointers, and a path for a message, shared
// by the Win32 services.
#pragma once

#include <string>

#include "win32/WinApi.h"
#include "win32/WinText.h"

namespace zest::win {

// Registers the class (again: a second registration fails harmlessly) and
// makes a window of it for `owner`, never shown: the services' hidden and
// message-only windows.
inline HWND MakeWindow(const wchar_t* className, WNDPROC procedure, DWORD exStyle, DWORD style,
                       HWND parent, void* owner, const wchar_t* title) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(exStyle, className, title, style, 0, 0, 0, 0, parent, nullptr,
                           windowClass.hInstance, owner);
}

inline std::string Quoted(const TPath& path) { return "\"" + path.Text() + "\""; }

// Owns a kernel handle.
struct THandle {
    HANDLE Value;
    explicit THandle(HANDLE value) : Value(value) {}
    ~THandle() {
        if (Value != INVALID_HANDLE_VALUE && Value) CloseHandle(Value);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    bool Valid() const { return Value != INVALID_HANDLE_VALUE && Value; }
};

template <typename T>
struct TComPtr {
    T* Value = nullptr;
    ~TComPtr() {
        if (Value) Value->Release();
    }
    T* operator->() const { return Value; }
};

}  // namespace zest::win

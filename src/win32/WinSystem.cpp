/*
 * Wraps the process-level Win32 calls behind the program's system interfaces and turns their
 * results into the core's types: paths and UTF-8 strings. The classes pass wide text through the
 * converters of WinText, and ReadString builds on the executable path that TWinProcess finds. The
 * one lasting state is the mutex handle of the instance lock. Failures differ by caller: a folder
 * or a version string that isn't there gives an empty result, while an unusable lock name or an
 * unreadable version block throws.
 */
#include "win32/WinSystem.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "win32/WinCom.h"
#include "win32/WinHandles.h"

namespace zest::win {

std::optional<TPath> KnownFolder(REFKNOWNFOLDERID id) {
    std::optional<TPath> folder;
    wchar_t* path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path && *path)
        folder = SystemPath(path);
    // Runs after failure too: the call may set the pointer either way, and CoTaskMemFree accepts
    // null. The text was converted before this line, as the buffer is gone after it.
    CoTaskMemFree(path);
    return folder;
}

uint32_t TWinExecutionState::SetThreadExecutionState(uint32_t flags) {
    return ::SetThreadExecutionState(flags);
}

void TWinProcess::SetBelowNormalPriority() {
    SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
}

TPath TWinProcess::ExecutablePath() const {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A length equal to the buffer's size means a truncated path, so the buffer doubles and
        // the call is repeated: 260 characters, then 520, then 1040.
        if (length < buffer.size()) {
            buffer.resize(length);
            return SystemPath(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<TPath> TWinFolders::LocalAppDataFolder() const {
    return KnownFolder(kFolderLocalAppData);
}

std::optional<TPath> TWinFolders::StartupFolder() const { return KnownFolder(kFolderStartup); }

TWinInstanceLock::~TWinInstanceLock() {
    if (FMutex) CloseHandle(FMutex);
}

bool TWinInstanceLock::TryAcquire(const std::string& name) {
    return TryAcquireFullName(L"Local\\" + Widen(name));
}

bool TWinInstanceLock::TryAcquireFullName(const std::wstring& fullName) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, fullName.c_str());
    // Read before any other call can overwrite it. CreateMutexW succeeds for an existing name as
    // well, and only this code tells the two cases apart.
    const DWORD error = GetLastError();
    if (!mutex)
        throw std::runtime_error(
            "Cannot check whether Zestwatch is already running: the single-instance name \"" +
            Narrow(fullName) + "\" can be neither taken nor checked (" + SystemMessage(error) +
            ").");
    if (error == ERROR_ALREADY_EXISTS) {
        // An open handle keeps the name alive, so keeping this one would block later instances
        // even after the first had ended.
        CloseHandle(mutex);
        return false;
    }
    if (FMutex) CloseHandle(FMutex);
    FMutex = mutex;
    return true;
}

std::string TWinVersionResource::ReadString(const std::string& name) {
    return ReadFileString(TWinProcess().ExecutablePath(), name);
}

std::string TWinVersionResource::ReadFileString(const TPath& file, const std::string& name) {
    DWORD ignored = 0;
    const std::wstring wideFile = WidePath(file);
    const DWORD size = GetFileVersionInfoSizeW(wideFile.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(wideFile.c_str(), 0, size, block.data()))
        throw std::runtime_error("Cannot read the version information of " + Quoted(file) + ".");
    struct TTranslation {
        WORD Language;
        WORD CodePage;
    };
    TTranslation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(TTranslation))
        return {};
    // "\StringFileInfo\<language><code page>\", both as four hex digits,
    // spelled out: the wide printf family links in a formatter of its own.
    std::wstring query = L"\\StringFileInfo\\";
    // Four digits for each number, highest first: language 0x0409 and code page 0x04B0 give
    // "040904b0".
    for (const WORD part : {translations->Language, translations->CodePage})
        for (int shift = 12; shift >= 0; shift -= 4)
            query += L"0123456789abcdef"[(part >> shift) & 0xF];
    query += L"\\" + Widen(name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value || length == 0)
        return {};
    // The length counts characters and may include the terminating null, which must not reach the
    // returned string.
    std::wstring text(value, length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Narrow(text);
}

}  // namespace zest::win

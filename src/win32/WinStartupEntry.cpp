#include "win32/WinStartupEntry.h"

#include <stdexcept>

#include "win32/WinCom.h"
#include "win32/WinHandles.h"

namespace zest::win {

std::string TWinStartupEntry::FileName() const { return "Zestwatch.lnk"; }

namespace {

// A shell-link object and its file side.
struct TShellLink {
    TComPtr<IShellLinkW> Link;
    TComPtr<IPersistFile> File;
};

// Fills `shellLink` with fresh objects; throws naming `entry` when either
// cannot be had.
void MakeShellLink(const TPath& entry, TShellLink& shellLink) {
    if (FAILED(CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER, kShellLinkW,
                                reinterpret_cast<void**>(&shellLink.Link.Value))) ||
        !shellLink.Link.Value)
        throw std::runtime_error("Cannot create the shortcut object for " + Quoted(entry) + ".");
    if (FAILED(shellLink.Link->QueryInterface(kPersistFile,
                                              reinterpret_cast<void**>(&shellLink.File.Value))) ||
        !shellLink.File.Value)
        throw std::runtime_error("Cannot save the shortcut " + Quoted(entry) + ".");
}

}  // namespace

void TWinStartupEntry::Create(const TPath& entry, const TPath& target,
                              const std::string& workingDirectory) {
    TShellLink shellLink;
    MakeShellLink(entry, shellLink);
    HRESULT result = shellLink.Link->SetPath(WidePath(target).c_str());
    if (SUCCEEDED(result))
        result = shellLink.Link->SetWorkingDirectory(Widen(workingDirectory).c_str());
    if (SUCCEEDED(result)) result = shellLink.File->Save(WidePath(entry).c_str(), FALSE);
    if (FAILED(result))
        throw std::runtime_error("Cannot write the shortcut " + Quoted(entry) + ": " +
                                 SystemMessage(static_cast<DWORD>(result)));
}

std::optional<TPath> TWinStartupEntry::ReadTarget(const TPath& entry) const {
    try {
        TShellLink shellLink;
        MakeShellLink(entry, shellLink);
        if (FAILED(shellLink.File->Load(WidePath(entry).c_str(), STGM_READ))) return std::nullopt;
        wchar_t target[MAX_PATH + 1] = {};
        // The item list first: it is what the shell starts, and it keeps
        // names outside the code page (Wine stores the plain path in the
        // code page alone).
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(shellLink.Link->GetIDList(&items)) && items) {
            const bool found = SHGetPathFromIDListW(items, target) && target[0];
            CoTaskMemFree(items);
            if (found) return SystemPath(target);
        }
        // The path as stored: environment strings are not expanded, and the
        // link is not resolved (which could search the disk).
        if (shellLink.Link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK || !target[0])
            return std::nullopt;
        return SystemPath(target);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace zest::win

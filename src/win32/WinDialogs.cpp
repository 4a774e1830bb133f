/*
 * Shows the program's messages as modal Win32 boxes. Plain questions and failures go to
 * MessageBoxW. Light HTML is first turned into text with links by TaskDialogContent, then shown as
 * a task dialog whose clicked links come back through TaskDialogEvents; if no task dialog can be
 * had, the same text goes into a message box. Once Unattended is set, ReportFailure writes to the
 * debug output instead of waiting for an answer; the other boxes do not look at that flag.
 */
#include "win32/WinDialogs.h"

#include "core/LightHtml.h"
#include "win32/WinApi.h"
#include "win32/WinText.h"

namespace zest::win {

namespace {

HRESULT CALLBACK TaskDialogEvents(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED && lParam) {
        const auto* target = reinterpret_cast<const wchar_t*>(lParam);
        // Only web addresses are opened; a link is never a program to run.
        if (_wcsnicmp(target, L"https://", 8) == 0 || _wcsnicmp(target, L"http://", 7) == 0)
            ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
    }
    // S_OK also lets a clicked button close the dialog; S_FALSE would keep it open.
    return S_OK;
}

}  // namespace

int TWinDialogs::MessageBox(const std::string& title, const std::string& text, TMsgType type,
                            unsigned buttons) {
    UINT flags = MB_SETFOREGROUND;
    flags |= (buttons & mbCancel) ? MB_OKCANCEL : MB_OK;
    flags |= type == TMsgType::mtError ? MB_ICONERROR : MB_ICONINFORMATION;
    const int answer = MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), flags);
    // Whatever is not IDOK counts as a cancel, also the 0 that MessageBoxW returns when it cannot
    // show the box.
    return answer == IDOK ? mrOK : mrCancel;
}

void TWinDialogs::ReportFailure(const std::string& message) {
    if (Unattended) {
        // The program has no console: a debugger or DebugView reads it.
        OutputDebugStringW(Widen("Zestwatch: " + message + "\n").c_str());
        return;
    }
    MessageBoxW(nullptr, Widen(message).c_str(), L"Zestwatch",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void TWinDialogs::ShowHtmlMessage(const std::string& title, const std::string& html) {
    // TaskDialogIndirect needs the common controls 6; found at run time so
    // that a process without that manifest still loads (and falls back).
    using TTaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // GetModuleHandleW neither loads the library nor holds a reference to it: if it is not in the
    // process yet, the result is null and the message box is used.
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    auto taskDialog = comctl ? reinterpret_cast<TTaskDialogIndirect>(reinterpret_cast<void*>(
                                   GetProcAddress(comctl, "TaskDialogIndirect")))
                             : nullptr;
    // Both strings need names of their own, because config keeps bare pointers into them until the
    // dialog closes.
    const std::wstring content = TaskDialogContent(html);
    const std::wstring caption = Widen(title);
    if (taskDialog) {
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hInstance = GetModuleHandleW(nullptr);
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = caption.c_str();
        config.pszMainIcon = TD_INFORMATION_ICON;
        config.pszContent = content.c_str();
        config.pfCallback = TaskDialogEvents;
        if (SUCCEEDED(taskDialog(&config, nullptr, nullptr, nullptr))) return;
    }
    MessageBoxW(nullptr, content.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

std::wstring TaskDialogContent(const std::string& html) {
    std::string out;
    for (const THtmlPiece& piece : ReadLightHtml(html)) {
        switch (piece.Kind) {
            case THtmlPiece::TKind::Text:
                // Entities are decoded only after ReadLightHtml has split the text, so a decoded
                // "less than" sign cannot start a tag there.
                for (char c : DecodeHtmlEntities(piece.Text))
                    if (c != '\r') out += c;
                break;
            case THtmlPiece::TKind::LineBreak:
                out += '\n';
                break;
            case THtmlPiece::TKind::Tag:
                if (IsLineBreakTag(piece.Text)) out += '\n';
                break;
            case THtmlPiece::TKind::Link:
                out += "<a href=\"" + piece.Text + "\">" + piece.Text + "</a>";
                break;
        }
    }
    return Widen(out);
}

}  // namespace zest::win

// The Win32 message boxes and the information box (a task dialog with links).
// Shown without an owner window. GUI thread only.
#pragma once

#include <string>

#include "core/Application.h"

namespace zest::win {

class TWinDialogs : public IDialogs {
public:
    int MessageBox(const std::string& title, const std::string& text, TMsgType type,
                   unsigned buttons) override;
    void ShowHtmlMessage(const std::string& title, const std::string& html) override;
    void ReportFailure(const std::string& message) override;
    // The session is ending: nobody may be there to read a box, and the
    // system ends the process soon after WM_ENDSESSION returns.
    bool Unattended = false;
};

// The About text's light HTML as a task dialog's content: CR LF becomes LF,
// "<a>url</a>" becomes a link to url, other tags are dropped, entities decoded.
std::wstring TaskDialogContent(const std::string& html);

}  // namespace zest::win

/*
 * Converts text and paths between the core's UTF-8 and the system's UTF-16, and words system error
 * codes.
 */
#include "win32/WinText.h"

#include "core/Utf8.h"
#include "win32/WinApi.h"

namespace zest::win {

std::wstring Widen(std::string_view utf8) { return Utf16FromUtf8(std::string(utf8)); }

std::string Narrow(std::wstring_view utf16) { return Utf8FromUtf16(std::wstring(utf16)); }

TPath SystemPath(std::wstring_view utf16) { return TPath(Narrow(utf16), TPathSyntax::Windows); }

std::wstring WidePath(const TPath& path) { return Widen(path.Text()); }

std::string SystemMessage(unsigned long error) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence LocalFree below. Inserts are ignored because no
    // arguments are passed for placeholders such as %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    // A code without a system text still gives something readable: 12345 becomes "error 12345".
    if (text.empty()) return "error " + std::to_string(error);
    return Narrow(text);
}

}  // namespace zest::win

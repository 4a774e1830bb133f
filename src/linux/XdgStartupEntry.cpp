#include "linux/XdgStartupEntry.h"

#include <sys/stat.h>

#include <stdexcept>

#include "core/JsonDocument.h"
#include "linux/LinuxFileSystem.h"

namespace zest {
namespace {

// Creates every missing folder of `folder`, like mkdir -p. The autostart
// folder's parent (~/.config) need not exist yet on a fresh account, and the
// XDG base directory rules ask for 0700 on the levels we make.
// Failures show when the file is written.
void MakeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
}

}  // namespace

std::string DesktopStringValue(const std::string& text, const std::string& what) {
    if (!IsUtf8(text))
        throw std::runtime_error("Cannot make the startup entry: " + what + " is not UTF-8 text.");
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            // Readers may trim a value's surrounding blanks.
            case ' ':
                out += i == 0 || i + 1 == text.size() ? "\\s" : " ";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    throw std::runtime_error("Cannot make the startup entry: " + what +
                                             " contains a control character.");
                out += c;
        }
    }
    return out;
}

std::string DesktopExecArgument(const std::string& argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        else if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string TXdgStartupEntry::FileName() const { return "Zestwatch.desktop"; }

std::string TXdgStartupEntry::EntryText(const std::string& target,
                                        const std::string& workingDirectory) {
    if (target.empty())
        throw std::runtime_error("Cannot make the startup entry: the program's path is empty.");
    const std::string quotedTarget = "the program's path \"" + target + "\"";
    // The Exec line's quoting applies first and the string escaping on top,
    // so a backslash in the path is four in the file.
    std::string command = DesktopExecArgument(target);
    // GLib (and so GNOME's session) checks that the first word names an
    // existing program before it turns %% back into %, and drops the entry
    // when it does not; such a path goes to the shell as data instead.
    if (target.find('%') != std::string::npos)
        command = "/bin/sh -c " + DesktopExecArgument("exec \"$0\"") + " " + command;
    const std::string exec = DesktopStringValue(command, quotedTarget);
    // TryExec lets the session skip the entry quietly once the program has
    // moved or been removed.
    const std::string tryExec = DesktopStringValue(target, quotedTarget);
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.4\n"
        "Name=Zestwatch\n"
        "Comment=Focus timer, hot corner and sleep prevention in the tray\n"
        "Icon=zestwatch\n"
        "TryExec=" +
        tryExec +
        "\n"
        "Exec=" +
        exec + "\n";
    if (!workingDirectory.empty())
        text += "Path=" +
                DesktopStringValue(workingDirectory,
                                   "the working directory \"" + workingDirectory + "\"") +
                "\n";
    text +=
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return text;
}

void TXdgStartupEntry::Create(const std::filesystem::path& entry,
                              const std::filesystem::path& target,
                              const std::string& workingDirectory) {
    const std::string text = EntryText(target.string(), workingDirectory);
    MakeFolders(entry.parent_path());
    // A symbolic link in the entry's place is replaced, not followed.
    try {
        ReplaceFileAtomically(entry, text, 0644, TSymbolicLink::Replace);
    } catch (const std::runtime_error&) {
        // Not reported: the next start writes the entry again.
    }
}

}  // namespace zest

#include "linux/XdgStartupEntry.h"

#include <stdexcept>
#include <vector>

#include "core/Utf8.h"
#include "linux/LinuxFileSystem.h"

namespace zest {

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

void TXdgStartupEntry::Create(const TPath& entry, const TPath& target,
                              const std::string& workingDirectory) {
    const std::string text = EntryText(target.Text(), workingDirectory);
    // ~/.config need not exist yet on a fresh account; a failure shows when
    // the file is written.
    LinuxFileSystem().CreateDirectory(entry.Parent());
    // A symbolic link in the entry's place is replaced, not followed.
    ReplaceFileAtomically(FsPath(entry), text, 0644, TSymbolicLink::Replace);
}

namespace {

// Undoes the string-value escapes (\s \n \t \r \\).
std::string DesktopStringText(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += next;
        }
    }
    return out;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The arguments of an Exec value (string escapes already undone): words
// split at blanks, double quotes with their backslash escapes, "%%" as "%".
// nullopt when a quote is not closed.
std::optional<std::vector<std::string>> SplitDesktopExec(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    for (std::string& w : words) {
        std::string plain;
        for (size_t i = 0; i < w.size(); ++i) {
            plain += w[i];
            if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') ++i;
        }
        w = std::move(plain);
    }
    return words;
}

// The program that a Desktop Entry's text starts at log-on; the
// "/bin/sh -c 'exec "$0"' path" form that EntryText writes for a path holding
// "%" names that path.
std::optional<std::string> DesktopEntryTarget(const std::string& text) {
    std::string exec, tryExec, type = "Application";
    bool inEntry = false, hidden = false, off = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inEntry || equals == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = DesktopStringText(Trimmed(line.substr(equals + 1)));
        if (key == "Exec") exec = value;
        if (key == "TryExec") tryExec = value;
        if (key == "Type") type = value;
        if (key == "Hidden") hidden = value == "true";
        if (key == "X-GNOME-Autostart-enabled") off = value == "false";
    }
    if (type != "Application" || hidden || off) return std::nullopt;
    const auto words = SplitDesktopExec(exec);
    if (!words || words->empty()) return std::nullopt;
    std::string target = words->front();
    if (words->size() >= 4 && target == "/bin/sh" && (*words)[1] == "-c" &&
        (*words)[2] == "exec \"$0\"")
        target = (*words)[3];
    if (!tryExec.empty() && tryExec != target) return std::nullopt;
    return target;
}

}  // namespace

std::optional<TPath> TXdgStartupEntry::ReadTarget(const TPath& entry) const {
    std::string text;
    try {
        text = LinuxFileSystem().ReadFile(entry);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    auto target = DesktopEntryTarget(text);
    if (!target) return std::nullopt;
    return TPath(*target);
}

}  // namespace zest

#include "linux/XdgStartupEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace zest {
namespace {

// Accepts well-formed UTF-8 only: no overlong forms, surrogates or code
// points above U+10FFFF.
bool IsUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t length;
        uint32_t codePoint;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (s[i + k] & 0x3F);
        }
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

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

// A temporary file in the target's folder, flushed to disk and renamed over
// the target. Its name starts with a dot and does not end in ".desktop", so
// a leftover one (after a crash) is never started by the session.
bool WriteFileAtomic(const std::filesystem::path& file, const std::string& data) {
    const std::filesystem::path folder = file.parent_path();
    std::string temporaryName = ".";
    temporaryName += file.filename().string();
    temporaryName += ".XXXXXX";
    const std::string pattern = (folder / temporaryName).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), file.c_str()) == 0) {
        // Makes the rename itself durable; the entry is whole either way.
        const int dir =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    ::unlink(name.data());
    return false;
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
    WriteFileAtomic(entry, text);
}

}  // namespace zest

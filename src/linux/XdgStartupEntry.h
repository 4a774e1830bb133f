// The start-at-log-on entry of XDG desktops: a Desktop Entry file in the
// autostart folder, which the session reads at log-on and starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ports/System.h"

namespace zest {

// GUI thread. Create blocks on the disk (fsync) for a moment.
class TXdgStartupEntry : public IStartupEntry {
public:
    std::string FileName() const override;
    // Writes the entry atomically, creating the missing folders of its path
    // (mode 0700, as XDG base directories are made). Throws
    // std::runtime_error when the file cannot be written (the old one then
    // stays whole) or when `target` or `workingDirectory` cannot be written
    // as Desktop Entry values (empty target, text that is not UTF-8,
    // control characters).
    void Create(const TPath& entry, const TPath& target,
                const std::string& workingDirectory) override;
    // The program that the entry's Exec line starts, read as the session
    // reads it; nullopt when the file cannot be read, is no application
    // entry, is hidden or switched off, or its TryExec names another file.
    std::optional<TPath> ReadTarget(const TPath& entry) const override;

    // The entry's whole text; throws as Create does.
    static std::string EntryText(const std::string& target, const std::string& workingDirectory);
};

// Escapes text as a Desktop Entry string value: backslash, newline, tab and
// carriage return as \\, \n, \t, \r, a leading or trailing space as \s. Throws
// std::runtime_error naming `what` when the text is not UTF-8 or holds
// another control character.
std::string DesktopStringValue(const std::string& text, const std::string& what);

// One argument of an Exec line, before the string-value escaping: in double
// quotes, with ", `, $ and \ escaped by a backslash and % doubled.
std::string DesktopExecArgument(const std::string& argument);

}  // namespace zest

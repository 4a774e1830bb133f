/*
 * Works both folders out from the environment anew on every call, the autostart folder always
 * lying beneath the configuration folder.
 */
#include "linux/LinuxFolders.h"

#include <cstdlib>

#include "linux/LinuxFileSystem.h"

namespace zest {

std::optional<std::filesystem::path> AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<TPath> LinuxFolders::LocalAppDataFolder() const {
    if (auto config = AbsoluteEnv("XDG_CONFIG_HOME")) return PortPath(*config);
    // Also reached when XDG_CONFIG_HOME is relative: "cfg" with HOME "/home/u" gives
    // "/home/u/.config".
    if (auto home = AbsoluteEnv("HOME")) return PortPath(*home / ".config");
    return std::nullopt;
}

std::optional<TPath> LinuxFolders::StartupFolder() const {
    if (auto base = LocalAppDataFolder()) return *base / "autostart";
    return std::nullopt;
}

}  // namespace zest

// The XDG folders of the configuration and of the session's autostart.
#pragma once

#include <filesystem>
#include <optional>

#include "ports/System.h"

namespace zest {

// The environment variable `name` as a path when it holds an absolute path;
// nullopt when it is unset, empty or relative.
std::optional<std::filesystem::path> AbsoluteEnv(const char* name);

class LinuxFolders : public IFolders {
public:
    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when
    // HOME is an absolute path; nullopt with neither.
    std::optional<TPath> LocalAppDataFolder() const override;
    // The same base followed by "autostart".
    std::optional<TPath> StartupFolder() const override;
};

}  // namespace zest

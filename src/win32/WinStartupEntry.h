// The start at log-on: a shortcut in the user's Startup folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ports/System.h"

namespace zest::win {

// A shell link (IShellLinkW + IPersistFile) "Zestwatch.lnk". COM must be
// initialised on the calling thread.
class TWinStartupEntry : public IStartupEntry {
public:
    std::string FileName() const override;
    // Throws naming the shortcut when it cannot be written.
    void Create(const std::filesystem::path& entry, const std::filesystem::path& target,
                const std::string& workingDirectory) override;
    // The shortcut's target path as stored (IShellLinkW::GetPath, raw).
    std::optional<std::filesystem::path> ReadTarget(
        const std::filesystem::path& entry) const override;
};

}  // namespace zest::win

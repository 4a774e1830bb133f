// The start at log-on: a shortcut in the user's Startup folder.
#pragma once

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
    void Create(const TPath& entry, const TPath& target,
                const std::string& workingDirectory) override;
    // The shortcut's target path as stored (IShellLinkW::GetPath, raw).
    std::optional<TPath> ReadTarget(const TPath& entry) const override;
};

}  // namespace zest::win

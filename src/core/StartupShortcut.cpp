#include "core/Desktop.h"
#include "core/MainUnit.h"
#include "core/PathText.h"

namespace zest {

TStartupShortcut::TStartupShortcut(IFolders& folders, IFileSystem& fileSystem, IStartupEntry& entry,
                                   IProcess& process)
    : FFolders(folders), FFileSystem(fileSystem), FEntry(entry), FProcess(process) {}

std::optional<std::filesystem::path> TStartupShortcut::StartupShortcutPath() const {
    auto folder = FFolders.StartupFolder();
    if (!folder || folder->empty()) return std::nullopt;
    return *folder / PathFromText(FEntry.FileName());
}

bool TStartupShortcut::StartupShortcutExists() const {
    const auto path = StartupShortcutPath();
    return path && FFileSystem.FileExists(*path);
}

void TStartupShortcut::CreateStartupShortcut() {
    const auto path = StartupShortcutPath();
    if (!path || FFileSystem.FileExists(*path)) return;
    const std::filesystem::path executable = FProcess.ExecutablePath();
    const std::string target = PathText(executable);
    if (target.empty()) return;
    // The working directory is the path up to and including its last
    // separator or drive colon; empty when it has none.
    const auto cut = target.find_last_of("\\/:");
    const std::string workingDirectory =
        cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    FEntry.Create(*path, executable, workingDirectory);
}

void TStartupShortcut::DeleteStartupShortcut() {
    const auto path = StartupShortcutPath();
    if (path && FFileSystem.FileExists(*path)) FFileSystem.DeleteFile(*path);
}

void TStartupShortcut::SetRunOnStartup(bool on) {
    const bool exists = StartupShortcutExists();
    if (on && !exists)
        CreateStartupShortcut();
    else if (!on && exists)
        DeleteStartupShortcut();
}

void TMainZestwatch::StartupItemClick() {
    StartupItem.SetChecked(!StartupItem.Checked());
    Startup.SetRunOnStartup(StartupItem.Checked());
}

}  // namespace zest

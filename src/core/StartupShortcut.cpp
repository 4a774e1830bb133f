#include <stdexcept>

#include "core/Application.h"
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

std::filesystem::path TStartupShortcut::EntryTarget() const {
    // Worked on in the path's native form: a round trip through 8-bit text
    // would change names outside the code page on Windows.
    const std::filesystem::path executable = FProcess.ExecutablePath();
    const auto& path = executable.native();
    const auto deleted = PathFromText(" (deleted)").native();
    if (path.size() <= deleted.size() ||
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) != 0)
        return executable;
    const std::filesystem::path replaced = path.substr(0, path.size() - deleted.size());
    return FFileSystem.FileExists(replaced) ? replaced : std::filesystem::path();
}

bool TStartupShortcut::EntryStarts(const std::filesystem::path& path,
                                   const std::filesystem::path& target) const {
    if (!FFileSystem.FileExists(path)) return false;
    const auto started = FEntry.ReadTarget(path);
    return started && *started == target;
}

bool TStartupShortcut::StartupShortcutCurrent() const {
    const auto path = StartupShortcutPath();
    return path && EntryStarts(*path, EntryTarget());
}

void TStartupShortcut::CreateStartupShortcut() {
    const auto path = StartupShortcutPath();
    if (!path)
        throw std::runtime_error(
            "Cannot make the startup entry: the system names no startup folder.");
    const std::filesystem::path executable = EntryTarget();
    const std::string target = PathText(executable);
    if (target.empty() || EntryStarts(*path, executable)) return;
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
    if (on)
        CreateStartupShortcut();
    else
        DeleteStartupShortcut();
}

void TMainZestwatch::ApplyRunOnStartup() {
    // Only the instance that holds the single-instance name brings the entry
    // in line: a refused copy elsewhere would point it at itself.
    if (FAnotherInstance) return;
    try {
        Startup.SetRunOnStartup(StartupItem.Checked());
    } catch (...) {
        // The mark never says the program starts at log-on when it will not.
        // Reported here rather than thrown, so that a restore goes on with
        // the settings after this one.
        StartupItem.SetChecked(false);
        FDialogs.ReportFailure(DescribeFailure(std::current_exception()));
    }
}

void TMainZestwatch::StartupItemClick() {
    StartupItem.SetChecked(!StartupItem.Checked());
    ApplyRunOnStartup();
    SettingChanged("run_on_startup");
}

}  // namespace zest

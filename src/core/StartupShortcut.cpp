#include "core/StartupShortcut.h"

#include <stdexcept>

#include "core/Application.h"
#include "core/MainUnit.h"
#include "ports/Path.h"

namespace zest {

TStartupShortcut::TStartupShortcut(IFolders& folders, IFileSystem& fileSystem, IStartupEntry& entry,
                                   IProcess& process)
    : FFolders(folders), FFileSystem(fileSystem), FEntry(entry), FProcess(process) {}

std::optional<TPath> TStartupShortcut::StartupShortcutPath() const {
    auto folder = FFolders.StartupFolder();
    if (!folder || folder->Empty()) return std::nullopt;
    return *folder / FEntry.FileName();
}

bool TStartupShortcut::StartupShortcutExists() const {
    const auto path = StartupShortcutPath();
    return path && FFileSystem.FileExists(*path);
}

TPath TStartupShortcut::EntryTarget() const {
    const TPath executable = FProcess.ExecutablePath();
    const std::string& path = executable.Text();
    const std::string deleted = " (deleted)";
    if (path.size() <= deleted.size() ||
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) != 0)
        return executable;
    const TPath replaced(path.substr(0, path.size() - deleted.size()), executable.Syntax());
    return FFileSystem.FileExists(replaced) ? replaced : TPath();
}

bool TStartupShortcut::EntryStarts(const TPath& path, const TPath& target) const {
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
    const TPath executable = EntryTarget();
    const std::string& target = executable.Text();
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

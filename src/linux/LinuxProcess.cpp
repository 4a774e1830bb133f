#include "linux/LinuxProcess.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace zest {

namespace {

void Lower(id_t thread) {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    if (current < LinuxProcess::BelowNormalNice)
        setpriority(PRIO_PROCESS, thread, LinuxProcess::BelowNormalNice);
}

}  // namespace

void LinuxProcess::SetBelowNormalPriority() {
    // The calling thread first: threads it starts from now on inherit.
    Lower(0);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        try {
            Lower(static_cast<id_t>(std::stoul(entry.path().filename().string())));
        } catch (const std::exception&) {
            // Not a thread id; nothing to lower.
        }
    }
}

TPath LinuxProcess::ExecutablePath() const {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? TPath() : TPath(path.native());
}

}  // namespace zest

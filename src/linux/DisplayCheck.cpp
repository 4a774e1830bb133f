/*
 * Finds out whether the display that Qt would pick can be reached, by connecting to it and hanging
 * up at once. DisplayProblem takes the platform list from the environment, or derives one from the
 * display variables, and tests the entries in order. The first entry without a problem ends the
 * search with nullopt; otherwise the collected problems become the message.
 */
#include "linux/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zest {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::optional<std::string> XProblem(const std::string& display) {
    // xcb_connect does not return null on failure but a connection in an error state, which must
    // be disconnected too. The error is read first, because disconnecting frees the object.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0) return std::nullopt;
    return "Cannot open the X display \"" + display +
           "\" (DISPLAY): no X server answers there, or it refuses this user.";
}

std::optional<std::string> WaylandProblem(const std::string& display) {
    std::string socketPath = display;
    // The name must not be empty, which the caller checks. An absolute path is used as it stands;
    // "wayland-0" under "/run/user/1000" becomes "/run/user/1000/wayland-0".
    if (socketPath.front() != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return "Cannot open the Wayland display \"" + display +
                   "\" (WAYLAND_DISPLAY): XDG_RUNTIME_DIR is not set.";
        socketPath = runtime + "/" + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool answered = false;
    // Strictly less, to leave room for the terminating NUL copied below; a longer path counts as
    // unanswered.
    if (socketPath.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            // Connecting tells more than the file's existence: a socket file left by a dead
            // compositor refuses.
            answered =
                connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            close(fd);
        }
    }
    if (answered) return std::nullopt;
    return "Cannot open the Wayland display \"" + display +
           "\" (WAYLAND_DISPLAY): no compositor answers at \"" + socketPath + "\".";
}

}  // namespace

std::optional<std::string> DisplayProblem() {
    const std::string x = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    // What stands in the way of one of Qt's platforms, and whether its
    // display variable was set at all.
    struct TCheck {
        std::optional<std::string> Problem;
        bool Named = false;
    };
    const auto check = [&](const std::string& platform) -> TCheck {
        if (platform == "xcb")
            return x.empty() ? TCheck{"Cannot open the X display: DISPLAY is not set."}
                             : TCheck{XProblem(x), true};
        // A prefix test, so that variants such as "wayland-egl" count as well.
        if (platform.rfind("wayland", 0) == 0)
            return wayland.empty()
                       ? TCheck{"Cannot open the Wayland display: WAYLAND_DISPLAY is not set."}
                       : TCheck{WaylandProblem(wayland), true};
        // No problem is claimed for other platforms, so reaching one in the list ends the search
        // with nullopt.
        return {};
    };
    std::string platforms = Env("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        if (x.empty() && wayland.empty())
            return "No display: neither DISPLAY nor WAYLAND_DISPLAY is set.";
        platforms = x.empty() ? "wayland" : "xcb";
    }
    // Qt tries a list of platforms in order and takes the first that works.
    // When none does, every display that was named is told, on one line (a
    // Wayland session's list falls back to its X display).
    std::optional<std::string> firstProblem;
    std::string namedProblems;
    // For "wayland;xcb", the entries are 0 to 7 and 8 to 11; the missing last separator is clamped
    // to the size, and start becomes 12, which ends the loop.
    for (size_t start = 0; start <= platforms.size();) {
        const size_t end = std::min(platforms.find(';', start), platforms.size());
        TCheck result = check(platforms.substr(start, end - start));
        if (!result.Problem) return std::nullopt;
        // Must come before the next line, which moves the text away.
        if (result.Named) namedProblems += (namedProblems.empty() ? "" : " ") + *result.Problem;
        if (!firstProblem) firstProblem = std::move(result.Problem);
        start = end + 1;
    }
    if (!namedProblems.empty()) return namedProblems;
    return firstProblem;
}

}  // namespace zest

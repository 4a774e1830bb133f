// Threads that nobody joins.
#pragma once

#include <functional>

namespace zest {

// Starts `body` on a thread of its own that nobody joins; throws (e.g.
// std::system_error) when no thread can be started. The thread is detached
// before `body` runs: MinGW's thread library reuses a thread's record when
// the thread is detached after it has ended, while the ending thread still
// uses that record, and a thread started next may then run with a broken
// argument.
void StartDetachedThread(std::function<void()> body);

}  // namespace zest

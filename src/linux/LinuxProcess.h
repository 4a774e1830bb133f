// The process's priority and executable path on Linux.
#pragma once

#include "ports/System.h"

namespace zest {

class LinuxProcess : public IProcess {
public:
    // The nice value of below-normal priority.
    static constexpr int BelowNormalNice = 10;

    // Linux keeps a nice value per thread: every thread that exists now is
    // lowered, and threads started later inherit the value of their creator.
    // A thread that already runs at a lower priority keeps it.
    void SetBelowNormalPriority() override;
    // From /proc/self/exe.
    TPath ExecutablePath() const override;
};

}  // namespace zest

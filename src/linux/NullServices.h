// Do-nothing system services for the features whose Linux services are not
// wired in yet: the program runs, the features do nothing.
#pragma once

#include "ports/System.h"

namespace zest {

class NullMouseHook : public IMouseHook {
public:
    THookHandle SetHook(IMouseHookSink&) override { return 0; }
    void Unhook(THookHandle) override {}
    intptr_t CallNextHook(THookHandle, int, uint32_t, const TPoint&) override { return 0; }
};

class NullKeyInput : public IKeyInput {
public:
    void Press(uint8_t) override {}
    void Release(uint8_t) override {}
};

class NullInputState : public IInputState {
public:
    bool ButtonHeld(uint8_t) override { return false; }
    bool GetKeyboardState(uint8_t[256]) override { return false; }
    bool GetCursorPos(TPoint&) override { return false; }
};

class NullExecutionState : public IExecutionState {
public:
    uint32_t SetThreadExecutionState(uint32_t) override { return ES_CONTINUOUS; }
};

class NullStartupEntry : public IStartupEntry {
public:
    std::string FileName() const override { return "zestwatch.desktop"; }
    void Create(const std::filesystem::path&, const std::filesystem::path&,
                const std::string&) override {}
};

}  // namespace zest

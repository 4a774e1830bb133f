#include "core/Desktop.h"
#include "core/MainUnit.h"

namespace zest {

bool PtInRect(const TRect& rect, const TPoint& point) {
    return rect.Left <= point.X && point.X < rect.Right && rect.Top <= point.Y &&
           point.Y < rect.Bottom;
}

THotCorner::THotCorner(TZestGlobals& globals, IMouseHook& mouseHook, IKeyInput& keyInput,
                       IInputState& inputState)
    : FGlobals(globals), FMouseHook(mouseHook), FKeyInput(keyInput), FInputState(inputState) {}

THotCorner::~THotCorner() { Shutdown(); }

void THotCorner::SetUp(int32_t hotCornerSize) {
    HotCornerRect = {-hotCornerSize, -hotCornerSize, hotCornerSize, hotCornerSize};
}

void THotCorner::InstallHook() { MouseHook = FMouseHook.SetHook(*this); }

void THotCorner::RemoveHook() { FMouseHook.Unhook(MouseHook); }

// TODO(hot corner): the trigger, the worker and the chord.
intptr_t THotCorner::MouseHookProc(int code, uint32_t message, const TPoint& point) {
    return FMouseHook.CallNextHook(MouseHook, code, message, point);
}

void THotCorner::Shutdown() {}

void TMainZestwatch::HotCornerItemClick() {
    if (!HotCornerItem.Checked()) {
        HotCornerItem.SetChecked(true);
        HotCorner.InstallHook();
    } else {
        HotCornerItem.SetChecked(false);
        HotCorner.RemoveHook();
    }
}

}  // namespace zest

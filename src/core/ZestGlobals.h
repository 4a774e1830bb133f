// The settings window and the process-wide values shared by the program's parts.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ports/System.h"
#include "ports/Toolkit.h"

namespace zest {

class TMainZestwatch;

// How phase notices and the "Break Over" question reach the user.
enum class TNotices : uint8_t { Boxes, Notifications };

// The process-wide values. One instance lives for the whole run (the
// platform's main owns it); tests make their own.
struct TZestGlobals {
    // Shared settings values: written on the GUI thread by the settings store
    // and the settings window. HotCornerDelay and WinKey are read by the hot
    // corner's worker, hence atomics (one full-width store, one load).
    int32_t FocusTime = 0;
    int32_t ShortBreak = 0;
    int32_t LongBreak = 0;
    int32_t HotCornerSize = 0;
    std::atomic<int32_t> HotCornerDelay{0};
    std::atomic<uint8_t> WinKey{0};

    // The focus cycle (GUI thread only).
    int32_t CycleNumber = 0;
    bool ResetRequested = false;

    // Sleep prevention (GUI thread only).
    uint32_t PrevExecutionState = ES_CONTINUOUS;

    // The optional choices, each off by default; the settings file holds an
    // entry for one only once the user has set it. Corner and
    // CornerInFullscreen are read by the hook thread and the hot corner's
    // worker, hence atomics; the others are GUI thread only.
    TNotices Notices = TNotices::Boxes;
    bool PauseWhenLocked = false;
    std::atomic<bool> CornerInFullscreen{true};
    std::atomic<TCorner> Corner{TCorner::TopLeft};
    bool PreventSleepInFocus = false;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A number field: the text the user edits, read as a value limited to a range.
// Text that is not a number reads as the minimum.
class TSpinEditEx {
public:
    TSpinEditEx(ITextField& field, int64_t minValue, int64_t maxValue, int maxLength);

    int64_t Value() const;
    // Stores the value limited to [MinValue, MaxValue] and shows it.
    void SetValue(int64_t value);

    int64_t MinValue() const { return FMinValue; }
    int64_t MaxValue() const { return FMaxValue; }
    // Longest text that can be typed; 0 for no limit.
    int MaxLength() const { return FMaxLength; }

    // The rule behind Value(), shared by every frontend.
    static int64_t ValueOfText(const std::string& text, int64_t minValue, int64_t maxValue);

private:
    ITextField& FField;
    int64_t FMinValue;
    int64_t FMaxValue;
    int FMaxLength;
};

// The optional choices of the settings window's "More" page, in the order
// of kChoices (core/FormTables.h).
constexpr std::size_t kChoiceCount = 5;

// The controls of the "More" page: for each choice, its check box or its
// group, the other one null. A frontend without the page leaves them all
// null; the choices then keep what the settings file gives.
struct TChoiceControls {
    std::array<ICheckBox*, kChoiceCount> Checks{};
    std::array<IRadioGroup*, kChoiceCount> Groups{};
};

// The components of the settings window, made by the frontend.
struct TSettingsComponents {
    IWindow& Window;
    IButton& ApplySettingsButton;
    ITextField& FocusTimeLength;
    ITextField& HotCornerDelayEdit;
    ITextField& HotCornerSizeEdit;
    ITextField& LongBreakLength;
    ITextField& ShortBreakLength;
    IRadioGroup& WinkeyRadioGroup;
    TChoiceControls Choices{};
};

// The settings window's logic. The frontend lays out the widgets and forwards
// their events to these handlers.
class TSettingsForm {
public:
    TSettingsForm(const TSettingsComponents& components, TZestGlobals& globals);

    // Apply saves through the main window, which is created after this one.
    void SetMainWindow(TMainZestwatch* mainWindow) { FMainWindow = mainWindow; }

    void FormCreate();
    void FormShow();
    void FormClose(TCloseAction& closeAction);
    void FocusTimeLengthChange();
    void ShortBreakLengthChange();
    void LongBreakLengthChange();
    void HotCornerSizeEditChange();
    void HotCornerDelayEditChange();
    void WinkeyRadioGroupClick();
    void FormPaint();
    void ApplySettingsButtonClick();
    // The user changed the control of the choice kChoices[choice].
    void ChoiceChange(std::size_t choice);
    // Shows the choices' values of the shared values in their controls.
    void ShowChoices();

    IWindow& Window;
    IButton& ApplySettingsButton;
    TSpinEditEx FocusTimeLength;
    TSpinEditEx HotCornerDelayEdit;
    TSpinEditEx HotCornerSizeEdit;
    TSpinEditEx LongBreakLength;
    TSpinEditEx ShortBreakLength;
    IRadioGroup& WinkeyRadioGroup;
    TChoiceControls Choices;

private:
    // The value the control of a choice shows (its item, 0 or 1 for a check
    // box); -1 without a control.
    int ChoiceShown(std::size_t choice) const;

    TZestGlobals& FGlobals;
    TMainZestwatch* FMainWindow = nullptr;
};

}  // namespace zest

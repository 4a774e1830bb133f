// What the two windows show, written once: the tray menu, the settings
// window's number fields and its first-key group. Every frontend builds its
// widgets by walking these tables, and the forms take their ranges and the
// first key's captions from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/MainUnit.h"
#include "core/ZestGlobals.h"
#include "ports/System.h"
#include "ports/Toolkit.h"

namespace zest {

using TMainHandler = void (TMainZestwatch::*)();
using TSettingsHandler = void (TSettingsForm::*)();

// Where a tray menu entry sits: in the menu itself or in its "Timer" submenu.
enum class TMenuLevel { Tray, Timer };

// The main window's check items (TMainComponents), in the order of their
// entries.
enum class TCheckItem { None, HotCorner, PreventSleep, Startup };
constexpr std::size_t kCheckItemCount = 3;

// One entry of the tray menu. An entry without a caption is a separator; one
// with a caption and no handler opens the submenu, which holds the Timer
// entries that follow it.
struct TMenuEntry {
    TMenuLevel Level;
    std::string_view Caption;
    TMainHandler Handler;
    TCheckItem Check = TCheckItem::None;
    // The check mark before the settings are restored.
    bool StartChecked = false;

    constexpr bool Separator() const { return Caption.empty(); }
    constexpr bool Submenu() const { return !Caption.empty() && !Handler; }
};

// The tray menu, top to bottom.
inline constexpr TMenuEntry kTrayMenu[] = {
    {TMenuLevel::Tray, "About", &TMainZestwatch::AboutItemClick},
    {TMenuLevel::Tray, "Open", &TMainZestwatch::TrayIconClick},
    {TMenuLevel::Tray, "", nullptr},
    {TMenuLevel::Tray, "Timer", nullptr},
    {TMenuLevel::Timer, "Start/Continue", &TMainZestwatch::ResetCycleClick},
    {TMenuLevel::Timer, "", nullptr},
    {TMenuLevel::Timer, "Reset Timer", &TMainZestwatch::ResetTimerButtonClick},
    {TMenuLevel::Tray, "", nullptr},
    {TMenuLevel::Tray, "Hot Corner Active", &TMainZestwatch::HotCornerItemClick,
     TCheckItem::HotCorner, true},
    {TMenuLevel::Tray, "Prevent Sleep", &TMainZestwatch::PreventSleepItemClick,
     TCheckItem::PreventSleep, false},
    {TMenuLevel::Tray, "Run on startup", &TMainZestwatch::StartupItemClick, TCheckItem::Startup,
     false},
    {TMenuLevel::Tray, "", nullptr},
    {TMenuLevel::Tray, "Settings", &TMainZestwatch::SettingsItemClick},
    {TMenuLevel::Tray, "Quit", &TMainZestwatch::QuitItemClick},
};

// The place of a check item in an array of kCheckItemCount.
constexpr std::size_t CheckSlot(TCheckItem item) { return static_cast<std::size_t>(item) - 1; }

// One number field of the settings window, with the label on its line.
struct TFieldEntry {
    std::string_view Label;
    // The field's component name; its label is "Label" and the row's number
    // from 1.
    std::string_view Name;
    // The text before the settings are restored.
    std::string_view StartText;
    int64_t MinValue;
    int64_t MaxValue;
    // Longest text that can be typed; 0 for no limit.
    int MaxLength;
    TSpinEditEx TSettingsForm::*Spin;
    TSettingsHandler Change;
};

// The fields in the order of their rows: the three phase lengths, then the
// hot corner's size and delay.
inline constexpr TFieldEntry kSettingsFields[] = {
    {"Focus time (min):", "FocusTimeLength", "25", 1, 60, 0, &TSettingsForm::FocusTimeLength,
     &TSettingsForm::FocusTimeLengthChange},
    {"Short break (min):", "ShortBreakLength", "5", 1, 20, 20, &TSettingsForm::ShortBreakLength,
     &TSettingsForm::ShortBreakLengthChange},
    {"Long break (min):", "LongBreakLength", "15", 1, 30, 60, &TSettingsForm::LongBreakLength,
     &TSettingsForm::LongBreakLengthChange},
    {"Hot corner size (px):", "HotCornerSizeEdit", "1", 0, 100, 3,
     &TSettingsForm::HotCornerSizeEdit, &TSettingsForm::HotCornerSizeEditChange},
    {"Hot corner delay (ms):", "HotCornerDelayEdit", "100", 100, 3000, 0,
     &TSettingsForm::HotCornerDelayEdit, &TSettingsForm::HotCornerDelayEditChange},
};
constexpr std::size_t kFieldCount = std::size(kSettingsFields);

// The row of the form's field `spin`; every field of the form has one.
constexpr const TFieldEntry& FieldEntryOf(TSpinEditEx TSettingsForm::*spin) {
    for (const TFieldEntry& entry : kSettingsFields)
        if (entry.Spin == spin) return entry;
    return kSettingsFields[0];
}

// The settings window's components, from its fields in the order of their
// rows.
TSettingsComponents SettingsComponents(IWindow& window, IButton& applyButton,
                                       const std::array<ITextField*, kFieldCount>& fields,
                                       IRadioGroup& winkeyRadioGroup);

// One item of the first-key group: its caption, the key it stands for and
// the key's text in the settings file.
struct TFirstKeyEntry {
    std::string_view Caption;
    uint8_t WinKey;
    std::string_view FileText;
};

inline constexpr std::string_view kFirstKeyGroupCaption = "Windows Key Position";

// The group's items, top to bottom. The first one also stands for every
// caption, key and text that is none of these.
inline constexpr TFirstKeyEntry kFirstKeys[] = {
    {"Default", VK_LWIN, "VK_LWIN"},
    {"Left Alt", VK_LMENU, "VK_LMENU"},
    {"Left Control", VK_LCONTROL, "VK_LCONTROL"},
};
constexpr std::size_t kFirstKeyCount = std::size(kFirstKeys);

// The item whose `member` is `value`, compared exactly, e.g.
// FirstKeyWhere(&TFirstKeyEntry::Caption, "Left Alt").
template <class TValue>
constexpr std::size_t FirstKeyWhere(TValue TFirstKeyEntry::*member, const TValue& value) {
    for (std::size_t i = 0; i < kFirstKeyCount; ++i)
        if (kFirstKeys[i].*member == value) return i;
    return 0;
}

// How a choice of the "More" page is shown: a check box (value 0 off, 1 on)
// or a group of items (the value is the item's place).
enum class TChoiceKind { Check, Group };

// One optional choice: its entry in the settings file, its control on the
// "More" page and the shared value it sets.
struct TChoiceEntry {
    std::string_view Entry;
    TChoiceKind Kind;
    // The check box's caption, or the group's.
    std::string_view Caption;
    // The control's component name.
    std::string_view Name;
    // The texts the file holds, by value. A check box's are the file's
    // Boolean texts, read as the other Booleans are.
    std::array<std::string_view, 4> Texts;
    // A group's item captions, by value.
    std::array<std::string_view, 4> Items;
    int Count;
    // The value of an absent entry: today's behaviour.
    int Default;
    int (*Get)(const TZestGlobals&);
    void (*Set)(TZestGlobals&, int);
};

inline constexpr std::string_view kChoicesPageCaption = "More";
inline constexpr std::string_view kMainPageCaption = "Settings";

// The choices, in the order of their entries in the file and of their
// controls on the page.
inline constexpr TChoiceEntry kChoices[] = {
    {"notices",
     TChoiceKind::Group,
     "Notices",
     "NoticesRadioGroup",
     {"boxes", "notifications"},
     {"Boxes", "Desktop notifications"},
     2,
     0,
     [](const TZestGlobals& g) { return static_cast<int>(g.Notices); },
     [](TZestGlobals& g, int v) { g.Notices = static_cast<TNotices>(v); }},
    {"pause_when_locked",
     TChoiceKind::Check,
     "Pause the timer while the session is locked",
     "PauseWhenLockedCheck",
     {"0", "-1"},
     {},
     2,
     0,
     [](const TZestGlobals& g) { return static_cast<int>(g.PauseWhenLocked); },
     [](TZestGlobals& g, int v) { g.PauseWhenLocked = v != 0; }},
    {"corner_in_fullscreen",
     TChoiceKind::Check,
     "Hot corner also over full-screen windows",
     "CornerInFullscreenCheck",
     {"0", "-1"},
     {},
     2,
     1,
     [](const TZestGlobals& g) { return static_cast<int>(g.CornerInFullscreen.load()); },
     [](TZestGlobals& g, int v) { g.CornerInFullscreen.store(v != 0); }},
    {"corner",
     TChoiceKind::Group,
     "Hot corner",
     "CornerRadioGroup",
     {"top-left", "top-right", "bottom-left", "bottom-right"},
     {"Top left", "Top right", "Bottom left", "Bottom right"},
     4,
     0,
     [](const TZestGlobals& g) { return static_cast<int>(g.Corner.load()); },
     [](TZestGlobals& g, int v) { g.Corner.store(static_cast<TCorner>(v)); }},
    {"prevent_sleep_in_focus",
     TChoiceKind::Check,
     "Prevent sleep during focus phases only",
     "PreventSleepInFocusCheck",
     {"0", "-1"},
     {},
     2,
     0,
     [](const TZestGlobals& g) { return static_cast<int>(g.PreventSleepInFocus); },
     [](TZestGlobals& g, int v) { g.PreventSleepInFocus = v != 0; }},
};
static_assert(std::size(kChoices) == kChoiceCount);

// The file's text of a choice's value.
std::string ChoiceText(const TChoiceEntry& choice, int value);
// The value of a file's text; throws std::runtime_error quoting a text that
// is none of the choice's.
int ChoiceValueOfText(const TChoiceEntry& choice, const std::string& text);

}  // namespace zest

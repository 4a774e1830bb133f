// The settings store's restore and save handlers of the main window.
#include <string_view>

#include "core/MainUnit.h"
#include "core/TextConversion.h"

namespace zest {
namespace {

// The first key of the hot corner's combination: its settings text, its key
// code and its place in the settings window's radio group. The first row is
// what any other text or code stands for.
struct TFirstKey {
    std::string_view Text;
    uint8_t Code;
    int ItemIndex;
};

constexpr TFirstKey FirstKeys[] = {
    {"VK_LWIN", VK_LWIN, 0},
    {"VK_LMENU", VK_LMENU, 1},
    {"VK_LCONTROL", VK_LCONTROL, 2},
};

// Texts are compared exactly.
constexpr const TFirstKey& FirstKeyOfText(std::string_view text) {
    for (const TFirstKey& key : FirstKeys)
        if (key.Text == text) return key;
    return FirstKeys[0];
}

constexpr const TFirstKey& FirstKeyOfCode(uint8_t code) {
    for (const TFirstKey& key : FirstKeys)
        if (key.Code == code) return key;
    return FirstKeys[0];
}

}  // namespace

void TMainZestwatch::ZestSettingsRestoreProperties() {
    const auto text = [this](const char* name) { return ZestSettings.ReadString(name); };
    TSettingsForm& form = FSettingsForm;

    const TFirstKey& firstKey = FirstKeyOfText(text("winkey"));
    FGlobals.WinKey.store(firstKey.Code);
    form.WinkeyRadioGroup.SetItemIndex(firstKey.ItemIndex);

    // Each number goes through its field, which limits it to the field's range;
    // the field's change handler then takes it into the shared values.
    HotCornerItem.SetChecked(StrToBool(text("hot_corner_active")));
    form.HotCornerSizeEdit.SetValue(StrToInt(text("hot_corner_size")));
    form.HotCornerSizeEditChange();
    form.HotCornerDelayEdit.SetValue(StrToInt(text("hot_corner_delay")));
    form.HotCornerDelayEditChange();
    PreventSleepItem.SetChecked(StrToBool(text("prevent_sleep")));
    StartupItem.SetChecked(StrToBool(text("run_on_startup")));
    // The startup entry follows the mark right away, before the lengths.
    ApplyRunOnStartup();
    form.FocusTimeLength.SetValue(StrToInt(text("focus_time")));
    form.FocusTimeLengthChange();
    form.ShortBreakLength.SetValue(StrToInt(text("short_break")));
    form.ShortBreakLengthChange();
    form.LongBreakLength.SetValue(StrToInt(text("long_break")));
    form.LongBreakLengthChange();
}

// The numbers come from the settings window's fields, not the shared values.
void TMainZestwatch::ZestSettingsSaveProperties() {
    const auto set = [this](const char* name, const std::string& text) {
        ZestSettings.WriteString(name, text);
    };
    const auto number = [](const TSpinEditEx& field) { return std::to_string(field.Value()); };
    TSettingsForm& form = FSettingsForm;

    set("winkey", std::string(FirstKeyOfCode(FGlobals.WinKey.load()).Text));
    set("hot_corner_active", BoolToStr(HotCornerItem.Checked()));
    set("hot_corner_size", number(form.HotCornerSizeEdit));
    set("hot_corner_delay", number(form.HotCornerDelayEdit));
    set("prevent_sleep", BoolToStr(PreventSleepItem.Checked()));
    set("run_on_startup", BoolToStr(StartupItem.Checked()));
    set("focus_time", number(form.FocusTimeLength));
    set("short_break", number(form.ShortBreakLength));
    set("long_break", number(form.LongBreakLength));
}

}  // namespace zest

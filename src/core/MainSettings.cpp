// The settings store's restore and save handlers of the main window.
#include "core/MainUnit.h"
#include "core/TextConversion.h"

namespace zest {

void TMainZestwatch::ZestSettingsRestoreProperties() {
    const auto text = [this](const char* name) { return ZestSettings.ReadString(name); };
    TSettingsForm& form = FSettingsForm;

    // The first key's texts are compared exactly; anything else is the default.
    const std::string winkey = text("winkey");
    if (winkey == "VK_LMENU") {
        FGlobals.WinKey.store(VK_LMENU);
        form.WinkeyRadioGroup.SetItemIndex(1);
    } else if (winkey == "VK_LCONTROL") {
        FGlobals.WinKey.store(VK_LCONTROL);
        form.WinkeyRadioGroup.SetItemIndex(2);
    } else {
        FGlobals.WinKey.store(VK_LWIN);
        form.WinkeyRadioGroup.SetItemIndex(0);
    }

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
    Startup.SetRunOnStartup(StartupItem.Checked());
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

    const uint8_t winKey = FGlobals.WinKey.load();
    set("winkey", winKey == VK_LCONTROL ? "VK_LCONTROL"
                  : winKey == VK_LMENU  ? "VK_LMENU"
                                        : "VK_LWIN");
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

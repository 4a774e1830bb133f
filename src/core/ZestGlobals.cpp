/*
 * Carries values between the settings window's controls and the shared TZestGlobals, and tells the
 * main window which entry was edited. Number fields are read through TSpinEditEx, which limits
 * them to their range; the optional choices go through kChoices, whose index also selects the
 * control in Choices. Edits reach the shared values before Apply is pressed; Apply reads the
 * fields and choices once more and then has the main window save. The main window is attached
 * after construction, so the handlers test FMainWindow before they call it.
 */
#include "core/ZestGlobals.h"

#include <algorithm>
#include <charconv>

#include "core/FormTables.h"
#include "core/MainUnit.h"
#include "core/TextConversion.h"

namespace zest {

TSpinEditEx::TSpinEditEx(ITextField& field, int64_t minValue, int64_t maxValue, int maxLength)
    : FField(field), FMinValue(minValue), FMaxValue(maxValue), FMaxLength(maxLength) {}

int64_t TSpinEditEx::ValueOfText(const std::string& text, int64_t minValue, int64_t maxValue) {
    // Blanks around the number are tolerated; anything else that is not a
    // whole decimal number (with an optional sign) reads as the minimum.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return minValue;
    const auto last = text.find_last_not_of(" \t");
    const char* end = text.data() + last + 1;
    const char* begin = SkipPlusSign(text.data() + first, end);
    int64_t value = 0;
    // from_chars accepts a leading minus but no plus, and stops at the first character that does
    // not belong to the number. With limits 1 to 60, "12x" therefore leaves ptr short of end and
    // reads as 1, while " 75 " parses whole and is limited to 60.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number that overflows passes this test, because from_chars still moves ptr past all its
    // digits; the range branch below depends on that.
    if (ptr != end || begin == end) {
        return minValue;
    }
    if (ec == std::errc::result_out_of_range) {
        // A number too long for 64 bits is still a number: limit it by its sign.
        value = (*begin == '-') ? minValue : maxValue;
    } else if (ec != std::errc()) {
        return minValue;
    }
    return std::clamp(value, minValue, maxValue);
}

int64_t TSpinEditEx::Value() const { return ValueOfText(FField.Text(), FMinValue, FMaxValue); }

// No number is kept in the object: the field's text is the only state, and Value() parses it anew
// at each call. With limits 1 to 60, SetValue(75) writes "60".
void TSpinEditEx::SetValue(int64_t value) {
    FField.SetText(std::to_string(std::clamp(value, FMinValue, FMaxValue)));
}

namespace {

// The form's field `spin` over `field`, limited as its row gives.
TSpinEditEx SpinOf(ITextField& field, TSpinEditEx TSettingsForm::*spin) {
    // The member pointer is only a key for finding the row. It touches no object, so the
    // constructor can pass it for a member that is not built yet.
    const TFieldEntry& entry = FieldEntryOf(spin);
    return TSpinEditEx(field, entry.MinValue, entry.MaxValue, entry.MaxLength);
}

}  // namespace

TSettingsForm::TSettingsForm(const TSettingsComponents& c, TZestGlobals& globals)
    : Window(c.Window),
      ApplySettingsButton(c.ApplySettingsButton),
      FocusTimeLength(SpinOf(c.FocusTimeLength, &TSettingsForm::FocusTimeLength)),
      HotCornerDelayEdit(SpinOf(c.HotCornerDelayEdit, &TSettingsForm::HotCornerDelayEdit)),
      HotCornerSizeEdit(SpinOf(c.HotCornerSizeEdit, &TSettingsForm::HotCornerSizeEdit)),
      LongBreakLength(SpinOf(c.LongBreakLength, &TSettingsForm::LongBreakLength)),
      ShortBreakLength(SpinOf(c.ShortBreakLength, &TSettingsForm::ShortBreakLength)),
      WinkeyRadioGroup(c.WinkeyRadioGroup),
      Choices(c.Choices),
      FGlobals(globals) {}

void TSettingsForm::FormCreate() { ApplySettingsButton.SetEnabled(true); }

void TSettingsForm::FormShow() { ApplySettingsButton.SetEnabled(true); }

void TSettingsForm::FormClose(TCloseAction& closeAction) { closeAction = TCloseAction::caHide; }

// Takes whatever the text reads as at this moment, so a field emptied halfway through typing puts
// the minimum into the shared value until more is typed. The value is stored before the main
// window is told; the other number handlers keep the same order.
void TSettingsForm::FocusTimeLengthChange() {
    FGlobals.FocusTime = static_cast<int32_t>(FocusTimeLength.Value());
    if (FMainWindow) FMainWindow->SettingEdited("focus_time");
}

void TSettingsForm::ShortBreakLengthChange() {
    FGlobals.ShortBreak = static_cast<int32_t>(ShortBreakLength.Value());
    if (FMainWindow) FMainWindow->SettingEdited("short_break");
}

void TSettingsForm::LongBreakLengthChange() {
    FGlobals.LongBreak = static_cast<int32_t>(LongBreakLength.Value());
    if (FMainWindow) FMainWindow->SettingEdited("long_break");
}

void TSettingsForm::HotCornerSizeEditChange() {
    FGlobals.HotCornerSize = static_cast<int32_t>(HotCornerSizeEdit.Value());
    if (FMainWindow) FMainWindow->SettingEdited("hot_corner_size");
}

void TSettingsForm::HotCornerDelayEditChange() {
    FGlobals.HotCornerDelay.store(static_cast<int32_t>(HotCornerDelayEdit.Value()));
    if (FMainWindow) FMainWindow->SettingEdited("hot_corner_delay");
}

void TSettingsForm::WinkeyRadioGroupClick() {
    // The click stores no key itself. It asks for a repaint, and FormPaint turns the selected item
    // into WinKey.
    Window.Invalidate();
    if (FMainWindow) FMainWindow->SettingEdited("winkey");
}

void TSettingsForm::FormPaint() {
    const int index = WinkeyRadioGroup.ItemIndex();
    const auto items = WinkeyRadioGroup.Items();
    const std::string caption =
        (index >= 0 && index < static_cast<int>(items.size())) ? items[index] : std::string();
    // The caption, not the item's position, selects the row, so the group may list its items in
    // another order than kFirstKeys. The result is used as an index unchecked and must be a valid
    // row for any caption.
    FGlobals.WinKey.store(
        kFirstKeys[FirstKeyWhere(&TFirstKeyEntry::Caption, std::string_view(caption))].WinKey);
}

void TSettingsForm::ApplySettingsButtonClick() {
    ApplySettingsButton.SetEnabled(false);
    // Reads every number field again, so the save does not depend on an earlier change event.
    // WinKey is not among these values: FormPaint keeps it.
    FGlobals.HotCornerDelay.store(static_cast<int32_t>(HotCornerDelayEdit.Value()));
    FGlobals.HotCornerSize = static_cast<int32_t>(HotCornerSizeEdit.Value());
    FGlobals.LongBreak = static_cast<int32_t>(LongBreakLength.Value());
    FGlobals.ShortBreak = static_cast<int32_t>(ShortBreakLength.Value());
    FGlobals.FocusTime = static_cast<int32_t>(FocusTimeLength.Value());
    for (std::size_t i = 0; i < kChoiceCount; ++i)
        if (const int value = ChoiceShown(i); value >= 0) kChoices[i].Set(FGlobals, value);
    if (!FMainWindow) return;
    try {
        FMainWindow->SettingsApplied();
    } catch (...) {
        // Nothing was saved: Apply stays to be pressed again.
        ApplySettingsButton.SetEnabled(true);
        throw;
    }
}

// `choice` must be below kChoiceCount, as it indexes the control arrays and kChoices unchecked. A
// check box takes precedence over a group at the same index.
int TSettingsForm::ChoiceShown(std::size_t choice) const {
    if (const ICheckBox* check = Choices.Checks[choice]) return check->Checked() ? 1 : 0;
    if (const IRadioGroup* group = Choices.Groups[choice]) {
        const int index = group->ItemIndex();
        // No item selected reads as the choice's default.
        return index >= 0 && index < kChoices[choice].Count ? index : kChoices[choice].Default;
    }
    return -1;
}

void TSettingsForm::ChoiceChange(std::size_t choice) {
    const int value = ChoiceShown(choice);
    if (value < 0) return;
    kChoices[choice].Set(FGlobals, value);
    if (FMainWindow) FMainWindow->SettingEdited(std::string(kChoices[choice].Entry));
}

// The reverse of ChoiceShown: a group's item index is the stored value itself, so its items must
// stand in the order of those values.
void TSettingsForm::ShowChoices() {
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        const int value = kChoices[i].Get(FGlobals);
        if (ICheckBox* check = Choices.Checks[i]) check->SetChecked(value != 0);
        if (IRadioGroup* group = Choices.Groups[i]) group->SetItemIndex(value);
    }
}

}  // namespace zest

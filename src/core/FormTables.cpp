/*
 * Links the form tables to the widgets and the settings file: it sorts widgets given in row order
 * into named components, and converts a choice's value to its file text and back.
 */
#include "core/FormTables.h"

#include <stdexcept>

#include "core/TextConversion.h"

namespace zest {

TSettingsComponents SettingsComponents(IWindow& window, IButton& applyButton,
                                       const std::array<ITextField*, kFieldCount>& fields,
                                       IRadioGroup& winkeyRadioGroup) {
    const auto field = [&fields](TSpinEditEx TSettingsForm::*spin) -> ITextField& {
        // The row's distance from the table's start is the index, so fields must follow the order
        // of kSettingsFields: HotCornerDelayEdit is the fifth row and takes fields[4].
        return *fields[static_cast<std::size_t>(&FieldEntryOf(spin) - kSettingsFields)];
    };
    return {window,
            applyButton,
            field(&TSettingsForm::FocusTimeLength),
            field(&TSettingsForm::HotCornerDelayEdit),
            field(&TSettingsForm::HotCornerSizeEdit),
            field(&TSettingsForm::LongBreakLength),
            field(&TSettingsForm::ShortBreakLength),
            winkeyRadioGroup};
}

std::string ChoiceText(const TChoiceEntry& choice, int value) {
    if (choice.Kind == TChoiceKind::Check) return BoolToStr(value != 0);
    return std::string(choice.Texts[static_cast<std::size_t>(value)]);
}

int ChoiceValueOfText(const TChoiceEntry& choice, const std::string& text) {
    if (choice.Kind == TChoiceKind::Check) return StrToBool(text) ? 1 : 0;
    std::string texts;
    for (int i = 0; i < choice.Count; ++i) {
        // Matching is exact, including case; the list built alongside is used only when no text
        // matches.
        if (choice.Texts[static_cast<std::size_t>(i)] == text) return i;
        // The last text is joined differently, giving "top-left, top-right, bottom-left and
        // bottom-right".
        if (i > 0) texts += i + 1 == choice.Count ? " and " : ", ";
        texts += choice.Texts[static_cast<std::size_t>(i)];
    }
    throw std::runtime_error("\"" + text + "\" is none of " + texts);
}

}  // namespace zest

#include "core/FormTables.h"

namespace zest {

TSettingsComponents SettingsComponents(IWindow& window, IButton& applyButton,
                                       const std::array<ITextField*, kFieldCount>& fields,
                                       IRadioGroup& winkeyRadioGroup) {
    const auto field = [&fields](TSpinEditEx TSettingsForm::*spin) -> ITextField& {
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

}  // namespace zest

// The settings store's restore and save handlers of the main window.
#include "core/MainUnit.h"

namespace zest {

// TODO(settings): apply and collect the nine entries.
void TMainZestwatch::ZestSettingsRestoreProperties() {}
void TMainZestwatch::ZestSettingsSaveProperties() {}

}  // namespace zest

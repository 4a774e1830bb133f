// The About box.
#include "core/MainUnit.h"

namespace zest {

// TODO(about): the message and the version resource.
const char* const TMainZestwatch::InfoAboutMessage = "";
void TMainZestwatch::AboutItemClick() {}

}  // namespace zest

#include "platform/MessageBoxPlacement.h"

namespace platform {

void CentreMessageBoxes() {
    // Windows already centres a message box on its owner, or on the screen without one.
}

} // namespace platform

#pragma once
// Where the toolkit's message boxes appear: on the middle of the window they belong to, and on
// the middle of the screen when they belong to none (a message before any window is open).

namespace platform {

// Takes effect for every message box shown afterwards; calling it again changes nothing.
void CentreMessageBoxes();

} // namespace platform

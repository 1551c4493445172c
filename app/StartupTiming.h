#pragma once
// Start-up timing for the start-up benchmark. With BRINDLECAST_STARTUP_TIMING set in the
// environment, the program writes one line to stderr once its main window is shown: the time from
// main to the window shown, the toolkit's own start within it, and the rest, which is the
// program's. Without it nothing is written.

namespace startup_timing {

constexpr const char* kEnvironmentVariable = "BRINDLECAST_STARTUP_TIMING";

void MainEntered();      // first thing in main
void ToolkitStarted();   // once the toolkit has started
void WindowShown();      // the main window shown; writes the line, the first time only

} // namespace startup_timing

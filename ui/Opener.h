#pragma once
// Hands a file or web address to the desktop's default viewer or browser. Every opening of the
// program goes through here, so tests replace it and never start a real browser.
#include <functional>
#include <string>

// Opens `target`: a web address, or a file (a bare name is taken in the current directory).
// Does not wait for the viewer. When there is no opener, or the opener reports failure, the user
// is told in a message box that names the target's full path or address.
void OpenWithDefaultApplication(const std::string& target);

// Replaces the opener (an empty function restores the real one). For tests.
void SetOpenerForTesting(std::function<void(const std::string&)> opener);

// Whether an opening started by the real opener is still being watched for failure. For tests,
// which run the event loop until it is not.
bool OpeningsBeingWatched();

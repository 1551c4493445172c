#pragma once
// Hands a file or web address to the desktop's default viewer or browser. Every opening of the
// program goes through here, so tests replace it and never start a real browser.
#include <functional>
#include <string>

void OpenWithDefaultApplication(const std::string& target);

// Replaces the opener (an empty function restores the real one). For tests.
void SetOpenerForTesting(std::function<void(const std::string&)> opener);

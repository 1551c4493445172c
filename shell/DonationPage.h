#pragma once
// The donation page that "DONATE $" writes beside the program and opens in the browser.
#include <string>
#include <string_view>

#include "shell/ShellSettings.h"

inline constexpr const char* kDonationPageFile = "Brindlecast.html";

struct DonationSettings {
    std::string endpoint = shell_settings::kDonationEndpoint;
    std::string hostedButtonId = shell_settings::kHostedButtonId;
    std::string buttonImage = shell_settings::kButtonImageAddress;
    std::string pixelImage = shell_settings::kPixelImageAddress;
};

// Text for a double-quoted HTML attribute value: & < > " ' become character references.
std::string EscapeHtmlAttribute(std::string_view value);

// The whole page, without a single line end (browsers supply html, head and body).
std::string DonationPageText(const DonationSettings& settings = {});

// Creates or truncates `path` and writes the page in one write. False when the file could not be
// created or written completely.
bool WriteDonationPage(const std::string& path, const DonationSettings& settings = {});

#pragma once
// The makers' addresses and the donation button: every value the banner and the donation page
// use, kept here so that a new web site or payment account is a change in one place.
namespace shell_settings {

// Opened by the banner.
inline constexpr const char* kMakersAddress = "https://www.brindlecast.example/";
// Where the donation form posts: the payment provider's hosted-button service.
inline constexpr const char* kDonationEndpoint = "https://www.paypal.com/cgi-bin/webscr";
// The makers' hosted donation button at that provider.
inline constexpr const char* kHostedButtonId = "BRNDLCST2DNT8";
// The picture of the form's submit button and the provider's one-pixel tracking image.
inline constexpr const char* kButtonImageAddress = "https://www.paypalobjects.com/en_US/i/btn/btn_donate_LG.gif";
inline constexpr const char* kPixelImageAddress = "https://www.paypalobjects.com/en_US/i/scr/pixel.gif";

} // namespace shell_settings

/*
 * Builds a donation form as one HTML string and saves it to disk. The writer takes its text from
 * the builder, which passes each of the four settings through the escaper before setting it
 * between double quotes.
 */
#include "shell/DonationPage.h"

#include <cstdio>

#include "platform/FileStream.h"

// Replacements go only to the output and are not scanned again, so a&b gives a&amp;b; text that is
// already escaped is escaped once more, &amp; giving &amp;amp;.
std::string EscapeHtmlAttribute(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DonationPageText(const DonationSettings& settings) {
    const std::string heading =
        "<title>Donate to Brindlecast Authors</title><H1>Donate to Brindlecast Authors</H1>";
    const std::string form =
        "<form action=\"" + EscapeHtmlAttribute(settings.endpoint) + "\" method=\"post\">"
        "<input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\">"
        "<input type=\"hidden\" name=\"hosted_button_id\" value=\"" +
        EscapeHtmlAttribute(settings.hostedButtonId) + "\"> ";
    // No blank between name and alt: browsers take it as written.
    const std::string images =
        "<input type=\"image\" src=\"" + EscapeHtmlAttribute(settings.buttonImage) +
        "\" border=\"0\" name=\"submit\"alt=\"PayPal - The safer, easier way to pay online!\">"
        "<img alt=\"\" border=\"0\" src=\"" + EscapeHtmlAttribute(settings.pixelImage) +
        "\" width=\"1\" height=\"1\"></form>";
    return heading + form + images;
}

bool WriteDonationPage(const std::string& path, const DonationSettings& settings) {
    const std::string page = DonationPageText(settings);
    // Binary: the page has no line ends, so text and binary mode write the same bytes anywhere.
    std::FILE* file = platform::OpenFile(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    // Closing flushes what stdio still buffers, so a full disk may show only here; it runs after a
    // short write too, to release the handle.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

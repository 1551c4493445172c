/*
 * Converts between UTF-8, code points and UTF-16. One encoder and one strict decoder work on
 * single characters; the string conversions loop over them and decide what replaces bad input, and
 * the path conversions pick bytes or UTF-16 by the native character type at compile time. Loops
 * over the decoder must advance the position themselves when it fails, or they would never end.
 */
#include "platform/Utf8.h"

namespace platform {

void AppendUtf8(std::string& out, char32_t codePoint) {
    // Replaced before the length is chosen, so the branches below only see values that may be
    // encoded.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // U+00E9 gives C3 A9: the top bits 3 go into the lead byte, the low six bits 29 into the
        // second.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
    if (pos >= text.size())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // C0 and C1 could only open overlong forms; F5 and above only values past U+10FFFF.
    std::size_t length;
    // Starts with the payload bits of the lead byte; each continuation byte then adds six more.
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // Written as a subtraction because `pos` is known to be below the size, so nothing can wrap.
    if (length > text.size() - pos)
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    // The smallest value that needs this many bytes. E0 80 80 gets past the lead check but decodes
    // to 0, below 0x800, and is refused as overlong.
    const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // The upper limit still matters after the lead check: F4 90 80 80 decodes to 0x110000.
    if (value < shortest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    pos += length;
    return value;
}

std::u16string WidenUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, as four bytes become at most two.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = kReplacementCharacter;
        if (std::optional<char32_t> decoded = DecodeUtf8(text, pos))
            codePoint = *decoded;
        else
            ++pos;   // one bad byte, one replacement character
        if (codePoint >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper ten bits 0x3D give D83D, its lower ten 0x200 give
            // DE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
    }
    return out;
}

std::string NarrowUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t codePoint = units[i];
        // A high surrogate is joined only with a low one right behind it; otherwise it goes on
        // alone and the next unit is read by itself.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The reverse of the split in WidenUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, codePoint);   // a lone surrogate is written as U+FFFD
    }
    return out;
}

namespace {

// The native form of a path is bytes on Linux and UTF-16 on Windows. Both conversions go through
// the ones above, so a bad byte or a lone surrogate becomes U+FFFD instead of an exception.
template <typename Unit>
std::basic_string<Unit> NativeFromUtf8(std::string_view text) {
    // With one-byte units the text is copied unchecked, so file names that are not valid UTF-8
    // survive the round trip.
    if constexpr (sizeof(Unit) == 1) {
        return std::basic_string<Unit>(text.begin(), text.end());
    } else {
        static_assert(sizeof(Unit) == sizeof(char16_t));
        const std::u16string units = WidenUtf8(text);
        return std::basic_string<Unit>(units.begin(), units.end());
    }
}

template <typename Unit>
std::string Utf8FromNative(const std::basic_string<Unit>& native) {
    if constexpr (sizeof(Unit) == 1) {
        return std::string(native.begin(), native.end());
    } else {
        static_assert(sizeof(Unit) == sizeof(char16_t));
        return NarrowUtf16(std::u16string(native.begin(), native.end()));
    }
}

} // namespace

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(NativeFromUtf8<std::filesystem::path::value_type>(text));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return Utf8FromNative(path.native());
}

} // namespace platform

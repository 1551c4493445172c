#pragma once
// UTF-8 encoding and strict decoding for text read from outside (file names, registry files,
// launcher settings), so every reader agrees on what counts as a character.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of `codePoint`. Surrogates and values past U+10FFFF are not characters
// and are written as U+FFFD, so the output is always valid UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the sequence that starts at text[pos]. On success returns the code point and moves
// `pos` behind the sequence. Overlong forms, surrogates, values past U+10FFFF, broken or
// truncated sequences and `pos` at or past the end give nothing and leave `pos` alone: what
// stands in for a bad byte is the caller's choice.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);

// The two conversions at the Windows API boundary, where text is UTF-16. A byte that starts no
// valid UTF-8 sequence becomes U+FFFD, as does an unpaired surrogate the other way; NULs inside
// are kept (the caller passes exactly the text it means).
std::u16string WidenUtf8(std::string_view text);
std::string NarrowUtf16(std::u16string_view units);

// Paths to and from the program's UTF-8 text. std::filesystem's own char conversions go through
// the 8-bit code page on Windows, which mangles every name outside it; these never do, and on
// Linux they pass the bytes through unchanged. On Windows a bad byte or a lone surrogate becomes
// U+FFFD, as in the two conversions above; nothing throws.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace platform

#pragma once
// Reading the YAML that Lutris and Bottles write (yaml-cpp), with what yaml-cpp gets wrong mended.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace detect {

// The text at `keys` (a path through nested mappings) of a YAML document; nothing when the
// document does not parse, a key is missing, or the value is not a non-empty text (null, a
// list or a mapping).
std::optional<std::string> YamlText(std::string_view yaml, std::initializer_list<const char*> keys);
// True when the top-level `key` holds a YAML true; false for anything else, or a text that does
// not parse.
bool YamlTrue(std::string_view yaml, const char* key);

} // namespace detect

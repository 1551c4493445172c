#include "detect/wine/LauncherYaml.h"

#include <yaml-cpp/yaml.h>

#include "detect/wine/LauncherFiles.h"
#include "platform/Utf8.h"

namespace detect {
namespace {

// yaml-cpp 0.7 mends neither of two things by itself, so they are mended around it:
//  - the escapes \N (U+0085) and \_ (U+00A0) come out as the single bytes 0x85 and 0xA0, not
//    as UTF-8. A lone such byte in its output can only be one of them (the text it read was
//    UTF-8), so it is written as the character it stands for;
//  - a quoted value left open is accepted, running to the end of the text, when a line break
//    ends the text; without trailing line breaks it is refused as it should be. Trailing blanks
//    and line breaks carry no meaning in what the launchers write, so they are cut first.
std::string MendYamlText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (platform::DecodeUtf8(text, i)) {
            out.append(text, start, i - start);
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i++]);
        if (byte == 0x85 || byte == 0xA0) platform::AppendUtf8(out, byte);
        else out += static_cast<char>(byte);
    }
    return out;
}

YAML::Node LoadYaml(std::string_view yaml) {
    // Bounded memory whatever the file holds: the reader's cost grows with the nesting and the
    // size of the text far beyond the text itself.
    if (yaml.size() > kMaxYamlFileSize || !NestingWithin(yaml, kMaxLauncherNesting, false))
        return YAML::Node();
    while (!yaml.empty() && (yaml.back() == '\n' || yaml.back() == '\r' || yaml.back() == ' ' || yaml.back() == '\t'))
        yaml.remove_suffix(1);
    return YAML::Load(std::string(yaml));
}

} // namespace

std::optional<std::string> YamlText(std::string_view yaml, std::initializer_list<const char*> keys) {
    try {
        YAML::Node node = LoadYaml(yaml);
        for (const char* key : keys) {
            if (!node.IsMap()) return std::nullopt;
            const YAML::Node& map = node;       // a const lookup never adds the key
            YAML::Node child = map[key];
            if (!child.IsDefined()) return std::nullopt;
            node.reset(child);
        }
        if (!node.IsScalar() || node.Scalar().empty()) return std::nullopt;
        return MendYamlText(node.Scalar());
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

bool YamlTrue(std::string_view yaml, const char* key) {
    try {
        const YAML::Node node = LoadYaml(yaml);
        if (!node.IsMap()) return false;
        const YAML::Node value = node[key];
        return value.IsScalar() && value.as<bool>(false);
    } catch (const YAML::Exception&) {
        return false;
    }
}

} // namespace detect

// libFuzzer target for the reader of Steam's libraryfolders.vdf: any bytes must parse without a
// crash, a hang or an out-of-bounds access, and every library it lists must be text the file
// holds (a reader that makes up paths would send the search elsewhere).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "detect/wine/SteamLibraryFolders.h"

namespace {

void Exercise(std::string_view bytes) {
    for (const std::string& library : detect::ParseSteamLibraryFolders(bytes)) {
        // Escapes shorten a string; nothing read can be longer than the file.
        if (library.size() > bytes.size()) std::abort();
        // Without escapes in the file, every path stands in it as it was read.
        if (bytes.find('\\') == std::string_view::npos && bytes.find(library) == std::string_view::npos) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes);
    // Most random inputs have no libraryfolders block; read them once more inside one.
    Exercise("\"libraryfolders\"\n{\n" + std::string(bytes) + "\n}\n");
    return 0;
}

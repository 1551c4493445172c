#pragma once
// The files a copy writes before they take their final name: ".brindlecast-" followed by 16
// lower-case hexadecimal digits and ".tmp", in the folder of the final file. One left behind by a
// killed copy is never anyone's data, so copies leave such files out and clean them away.
#include <string>
#include <string_view>

namespace platform {

// A fresh name of that pattern (random, so two copies never pick the same one by design).
std::string NewTemporaryFileName();

// True when `name` (a bare file name, no folder) has exactly that pattern.
bool IsTemporaryFileName(std::string_view name);

// Removes every file or link of that pattern in `folder` and in the folders below it (links to
// folders are not followed). The caller makes sure no running copy of ours writes there (it
// holds the folder's lock). A missing folder has nothing to remove. Returns false when something
// could not be read or removed; `failedPath` then names it. Keeps going past such failures.
bool RemoveLeftoverTemporaryFiles(const std::string& folder, std::string* failedPath = nullptr);

} // namespace platform

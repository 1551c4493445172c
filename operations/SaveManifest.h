#pragma once
// What a save folder holds, written down with it so that "does this BACKUP change anything?" needs
// no second full read of the save folder: for every entry its kind, size, time, mode, identity on
// the disk and, for files, a SHA-256 of the bytes (a link: its target). A file whose size, time,
// mode and identity are still those written down keeps its hash; any other is read again.
//
// The manifest of a save folder is the file ".save-manifest" in the folder of its safety copies
// (Brindlecast.undo/<location>/), never in the save folder itself: it is never restored into the
// live settings, never part of a configuration's files, and a save folder edited or synced in
// between is seen for what it is. It names the save folder's own identity; one written for
// another folder at that path is not used.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace operations {

inline constexpr const char* kSaveManifestFile = ".save-manifest";

struct ManifestEntry {
    char kind = 'f';            // 'd' folder, 'f' file, 'l' link
    std::uint64_t size = 0;
    std::int64_t time = 0;      // last write time, the file system's own ticks
    unsigned mode = 0;          // permission bits
    std::string identity;       // volume and index on the disk ("" for links)
    std::string hash;           // files: SHA-256 in hex; links: the target
    friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct Manifest {
    std::string folder;                             // the identity of the folder described
    std::map<std::string, ManifestEntry> entries;   // by path inside the folder, '/' between parts
};

// What `folder` holds now; hashes of `known` are taken where a file is unchanged by its stat.
// nullopt when the folder cannot be read whole.
std::optional<Manifest> ManifestOf(const std::string& folder, const Manifest* known = nullptr);

// The manifest written at `file` for `folder`; nullopt when there is none, it cannot be read, or
// it was written for another folder.
std::optional<Manifest> ReadManifest(const std::string& file, const std::string& folder);
bool WriteManifest(const std::string& file, const Manifest& manifest);

// True when copying `source` over a folder described by `target` (kept entries stay) would
// change nothing there but folder times: every entry of `source` is in `target` with the same
// kind, and every file and link the same size, time, mode and bytes.
bool CopyChangesNothing(const Manifest& source, const Manifest& target);

// The SHA-256 of the file's bytes in lowercase hex; nullopt when it cannot be read whole.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& path);

// Names, link targets and hashes go on one line of a record between tabs: '%', tabs and line
// breaks are written as %XX. Unescaping refuses a '%' without two hex digits after it.
std::string PercentEscaped(const std::string& text);
std::optional<std::string> PercentUnescaped(const std::string& text);

// The SHA-256 of `bytes`, in lowercase hex.
std::string Sha256Hex(const std::string& bytes);

} // namespace operations

/*
 * Answers questions about one Wine prefix as a program inside it would see them: registry values,
 * the user's folders, and Windows paths mapped to Linux ones. Registry reads go through
 * Registry(), which loads system.reg or user.reg on first need and caches it. The folder methods
 * expand the recorded registry text and fall back to the profile folder, which comes from the
 * registry or from the users folder on drive C. MapToLocal is the step from a Windows path to a
 * Linux one. Methods that return text give an empty string when they have no answer.
 */
#include "detect/wine/WinePrefix.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/RegularFile.h"

namespace fs = std::filesystem;

namespace detect {
namespace {

constexpr const char* kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Wine's one user has this security id in every prefix.
constexpr const char* kProfileListEntry =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-1000";

bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldRegistryName(a) == FoldRegistryName(b);
}

// With an error_code these tests do not throw; a path that cannot be examined counts as absent.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Looks at the link itself, where IsFolder follows it to its target.
bool IsSymlink(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(p, ec);
}

// The entry of `folder` whose name equals `name` without regard to ASCII case; the exact name
// first, else the first such name in byte order, so the choice does not depend on listing order.
std::optional<std::string> FindEntryIgnoringCase(const fs::path& folder, const std::string& name) {
    if (Exists(folder / name)) return name;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    std::optional<std::string> best;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualsFolded(entry, name) && (!best || entry < *best)) best = entry;
    }
    return best;
}

// Resolves "." and ".." by text alone, and ".." at the top is dropped, so a path cannot climb
// above its drive: "\a\..\..\b" gives just "b". Doubled separators vanish as empty parts.
std::vector<std::string> SplitWindowsComponents(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }
    return components;
}

// Stopping at three characters keeps a drive root such as "C:\" whole, while "C:\Games\" loses its
// last separator.
std::string StripTrailingBackslashes(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

} // namespace

// One of the two files is enough, so a prefix that lacks the other still counts.
bool IsWinePrefix(const std::string& folder) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / "system.reg", ec) ||
           fs::is_regular_file(fs::path(folder) / "user.reg", ec);
}

WinePrefix::WinePrefix(std::string root, std::string loginName)
    : m_Root(std::move(root)), m_LoginName(std::move(loginName)) {}

// Returns the loaded registry file with at least `keys` in it, or null when it could not be
// loaded. The pointer leads into the cache: a later call for the same root that needs new keys
// reads the file again and replaces what it points to.
const WineRegistry* WinePrefix::Registry(RegistryRoot root, std::vector<std::string> keys) const {
    const bool machine = root == RegistryRoot::LocalMachine;
    LazyRegistry& lazy = machine ? m_System : m_User;
    auto covered = [&lazy](const std::string& key) {
        for (const std::string& have : lazy.keys)
            if (key.starts_with(have) && (key.size() == have.size() || key[have.size()] == '\\')) return true;
        return false;
    };
    bool complete = lazy.loaded;
    for (std::string& key : keys) {
        key = NormalizeRegistryPath(key);
        if (!covered(key)) complete = false;
    }
    // A failed load is remembered too, so asking again for the same keys returns null without
    // another read.
    if (complete) return lazy.registry ? &*lazy.registry : nullptr;

    // Read once more for everything asked so far, so that all answers come from one reading.
    if (!lazy.loaded) {
        if (machine) lazy.keys.push_back(NormalizeRegistryPath(kProfileListEntry));
        else {
            lazy.keys.push_back(NormalizeRegistryPath(kUserShellFolders));
            lazy.keys.push_back(NormalizeRegistryPath(kShellFolders));
        }
    }
    for (std::string& key : keys)
        if (!key.empty() && !covered(key)) lazy.keys.push_back(std::move(key));
    lazy.registry = WineRegistry::LoadKeys((fs::path(m_Root) / (machine ? "system.reg" : "user.reg")).string(), lazy.keys);
    lazy.loaded = true;
    return lazy.registry ? &*lazy.registry : nullptr;
}

// Gives the key a 32-bit program sees in a 64-bit prefix: "Software\Foo" becomes
// "software\wow6432node\foo". The 9 is the length of "software\". Keys already under wow6432node,
// or outside software, are only normalized, so applying it twice does no harm.
std::string WinePrefix::Wow64View(const std::string& subkey) {
    std::string normalized = NormalizeRegistryPath(subkey);
    if (normalized == "software") return "software\\wow6432node";
    if (normalized.starts_with("software\\") && !normalized.starts_with("software\\wow6432node\\") &&
        normalized != "software\\wow6432node")
        return "software\\wow6432node\\" + normalized.substr(9);
    return normalized;
}

// Sets `key` to the name to look up in the returned registry; callers must use it instead of
// `subkey`. The per-user registry has no second view here.
const WineRegistry* WinePrefix::RegistryFor(RegistryRoot root, const std::string& subkey, std::string& key) const {
    if (root == RegistryRoot::CurrentUser) {
        key = subkey;
        return Registry(root, {subkey});
    }
    // Both views in one reading: which one counts is only known from the file itself.
    const WineRegistry* registry = Registry(root, {subkey, Wow64View(subkey)});
    key = IsRunningUnderWow64() ? Wow64View(subkey) : subkey;
    return registry;
}

bool WinePrefix::OpenKey(RegistryRoot root, const std::string& subkey) const {
    std::string key;
    const WineRegistry* registry = RegistryFor(root, subkey, key);
    return registry && registry->HasKey(key);
}

// A missing file, key or value all come back as an empty string; OpenKey tells whether the key is
// there.
std::string WinePrefix::QueryValue(RegistryRoot root, const std::string& subkey,
                                   const std::string& name) const {
    std::string key;
    const WineRegistry* registry = RegistryFor(root, subkey, key);
    return registry ? registry->QueryText(key, name).value_or("") : std::string();
}

// The first registry file that records an architecture decides, system.reg before user.reg.
bool WinePrefix::IsRunningUnderWow64() const {
    for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
        if (const WineRegistry* registry = Registry(root); registry && !registry->Arch().empty())
            return registry->Arch() == "win64";
    }
    // Files from before Wine recorded the architecture: only 64-bit prefixes have syswow64.
    return IsFolder(MapToLocal("C:\\windows\\syswow64"));
}

// Needs a drive letter with nothing or a separator after it: "C:" and "C:\a" are mapped, while
// "C:a" and "\\server\a" give an empty string. The result need not exist, so callers test it
// themselves.
std::string WinePrefix::MapToLocal(const std::string& windowsPath) const {
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return {};
    char letter = windowsPath[0];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return {};
    if (windowsPath.size() > 2 && windowsPath[2] != '\\' && windowsPath[2] != '/') return {};

    // The drive: dosdevices/<letter>: is a link, usually relative ("../drive_c"); spell it out
    // so that the result names the prefix as it was found rather than through the link.
    const fs::path dosdevices = fs::path(m_Root) / "dosdevices";
    const fs::path link = dosdevices / (std::string(1, letter) + ":");
    fs::path current;
    // A link that leads nowhere fails the second test, so drive C can still be found through
    // drive_c below.
    if (IsSymlink(link) && IsFolder(link)) {
        std::error_code ec;
        fs::path target = fs::read_symlink(link, ec);
        if (ec) return {};
        // A relative target counts from dosdevices: for the root /p, "../drive_c" becomes
        // /p/drive_c.
        current = target.is_absolute() ? target : (dosdevices / target).lexically_normal();
    } else if (IsFolder(link)) {
        current = link;
    } else if (letter == 'c' && IsFolder(fs::path(m_Root) / "drive_c")) {
        current = fs::path(m_Root) / "drive_c";
    } else {
        return {};
    }

    // Wine matches each name without regard to case; once a component is missing, the rest
    // cannot exist either and is kept as written.
    bool matching = true;
    for (const std::string& component : SplitWindowsComponents(windowsPath.substr(2))) {
        // Once a name is missing, no later one is looked up.
        if (matching) {
            if (std::optional<std::string> found = FindEntryIgnoringCase(current, component)) {
                current /= *found;
                continue;
            }
            matching = false;
        }
        current /= component;
    }
    std::string result = current.string();
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool WinePrefix::FileExistsInFolder(const std::string& folder, const std::string& file) const {
    // Opened without waiting: a pipe or a device of that name is not a settings file.
    const std::string local = MapToLocal(folder + '\\' + file);
    return !local.empty() && platform::IsReadableRegularFile(local);
}

// Picks the user name by certainty: the only user folder, then the login name, then "steamuser",
// then the first in byte order. With no user folder the login name is returned, which may be
// empty.
std::string WinePrefix::ProfileName() const {
    // The prefix's users folder normally holds the one user besides Public.
    std::vector<std::string> users;
    const std::string usersFolder = MapToLocal("C:\\users");
    std::error_code ec;
    fs::directory_iterator it(usersFolder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EqualsFolded(name, "Public") || EqualsFolded(name, "Default") ||
            EqualsFolded(name, "Default User") || EqualsFolded(name, "All Users"))
            continue;
        if (IsFolder(it->path())) users.push_back(name);
    }
    if (users.size() == 1) return users.front();
    for (const char* preferred : {m_LoginName.c_str(), "steamuser"}) {
        // An empty login name is passed over, leaving "steamuser" as the next choice.
        for (const std::string& user : users)
            if (*preferred && user == preferred) return user;
    }
    if (!users.empty()) {
        std::string first = users.front();
        // Taking the smallest name keeps the answer independent of the order in which the folder
        // is listed.
        for (const std::string& user : users) first = std::min(first, user);
        return first;
    }
    return m_LoginName;
}

std::string WinePrefix::ProfileFolder() const {
    if (const WineRegistry* system = Registry(RegistryRoot::LocalMachine)) {
        // False here prevents endless recursion, since ExpandVariables calls this method for
        // profile variables. A recorded path that uses one of them comes back empty and the users
        // folder decides.
        const std::string recorded = ExpandVariables(
            system->QueryText(kProfileListEntry, "ProfileImagePath").value_or(""), false);
        if (recorded.size() > 3 && recorded[1] == ':') return StripTrailingBackslashes(recorded);
    }
    const std::string name = ProfileName();
    return name.empty() ? std::string() : "C:\\users\\" + name;
}

// Replaces the %NAME% variables known here. An empty result can mean that the text needs the
// profile while `withProfile` is false or no profile is found; a half-expanded path is not
// returned.
std::string WinePrefix::ExpandVariables(const std::string& text, bool withProfile) const {
    std::optional<std::string> profile;     // looked up once, and only when needed
    std::string out;
    std::size_t i = 0;
    for (;;) {
        const std::size_t open = text.find('%', i);
        // A single '%' without a partner ends the loop and is copied with the rest of the text.
        const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) break;
        out.append(text, i, open - i);
        const std::string name = FoldRegistryName(std::string_view(text).substr(open + 1, close - open - 1));
        std::optional<std::string> value;
        if (name == "systemdrive" || name == "homedrive") value = "C:";
        else if (name == "systemroot" || name == "windir") value = "C:\\windows";
        else if (name == "allusersprofile" || name == "programdata") value = "C:\\ProgramData";
        else if (name == "public") value = "C:\\users\\Public";
        else if (name == "userprofile" || name == "homepath" || name == "appdata" || name == "localappdata") {
            if (!withProfile) return {};
            if (!profile) profile = ProfileFolder();
            // A profile we cannot name leaves the folder unknown.
            if (profile->empty()) return {};
            if (name == "userprofile") value = *profile;
            else if (name == "homepath") value = profile->substr(2);
            else if (name == "appdata") value = *profile + "\\AppData\\Roaming";
            else value = *profile + "\\AppData\\Local";
        }
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // Unknown variables stay as written, as Windows leaves them.
            out.append(text, open, close - open);
            // The closing '%' is not consumed, as it may open the next variable: "%x%PUBLIC%"
            // gives "%x" and then the public folder.
            i = close;
        }
    }
    out.append(text, i, std::string::npos);
    return out;
}

// Tries both registry keys, then builds the path from the profile folder and a leaf name.
std::string WinePrefix::ShellFolder(const char* valueName, const char* modernLeaf, const char* oldLeaf) const {
    std::string path;
    if (const WineRegistry* user = Registry(RegistryRoot::CurrentUser)) {
        // "User Shell Folders" is kept current; "Shell Folders" only when something asks.
        path = ExpandVariables(user->QueryText(kUserShellFolders, valueName).value_or(""), true);
        if (path.empty())
            path = ExpandVariables(user->QueryText(kShellFolders, valueName).value_or(""), true);
    }
    if (path.empty()) {
        const std::string profile = ProfileFolder();
        if (profile.empty()) return {};
        path = profile + '\\' + modernLeaf;
        // Prefixes made before Wine 6 used the older folder names.
        const std::string older = profile + '\\' + oldLeaf;
        // The older name wins only if its folder exists and the modern one does not; with neither
        // on disk the modern path is returned.
        if (!IsFolder(MapToLocal(path)) && IsFolder(MapToLocal(older))) path = older;
    }
    // Only a path on a drive is accepted, as MapToLocal could not map another one.
    if (path.size() < 3 || path[1] != ':') return {};
    return StripTrailingBackslashes(path);
}

std::string WinePrefix::AppDataFolder() const {
    return ShellFolder("AppData", "AppData\\Roaming", "Application Data");
}

std::string WinePrefix::DocumentsFolder() const {
    return ShellFolder("Personal", "Documents", "My Documents");
}

} // namespace detect

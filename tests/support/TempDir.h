#pragma once
// Test fixtures on real files: every test works in a fresh temporary folder that is removed
// afterwards, so no test ever touches the user's own files.
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
public:
    TempDir();                       // creates a unique folder under the system temp folder
    ~TempDir();                      // removes it with everything inside (write bits restored first)
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_Path; }
    std::string str() const { return m_Path.string(); }
    std::filesystem::path operator/(std::string_view leaf) const { return m_Path / leaf; }

private:
    std::filesystem::path m_Path;
};

// Writes bytes exactly as given (binary), creating missing parent folders.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Makes a symbolic link (to a folder when `folder`); false where links cannot be made, as on
// Windows without the right to make them. Tests that need one skip themselves then.
bool TryCreateSymlink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder = false);

// Changes the working directory for one scope and restores it afterwards.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& dir);
    ~ScopedWorkingDirectory();
private:
    std::filesystem::path m_Previous;
};

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
private:
    std::string m_Name;
    bool m_HadValue = false;
    std::string m_OldValue;
};

} // namespace testing_support

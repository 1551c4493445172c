#pragma once
// Configuration files for tests, written as the program writes them, and settings to copy.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

struct ConfigRow {
    std::string name, restore, save;
    bool isDirectory = true;
    std::string singleFile = {};
};

// The configuration file as the program writes it.
inline std::string IniText(const std::vector<ConfigRow>& configs) {
    std::string text;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const ConfigRow& c = configs[i];
        text += "[OPTION" + std::to_string(i) + "]\r\n";
        text += std::string("IsDirectory=") + (c.isDirectory ? "1" : "0") + "\r\n";
        if (!c.isDirectory)
            text += "SingleFileName=" + c.singleFile + "\r\n";
        text += "RestorePath=" + c.restore + "\r\nSavePath=" + c.save + "\r\nOptionName=" + c.name + "\r\n";
    }
    return text + "[Main]\r\nNumberItems=" + std::to_string(configs.size()) + "\r\n";
}

// A settings folder at `root` with a file, a sub-folder, a hidden file and an empty folder.
inline std::filesystem::path WriteSettingsTree(const std::filesystem::path& root) {
    testing_support::WriteFile(root / "config.cfg", "bind w forward");
    testing_support::WriteFile(root / "sub" / "keys.cfg", "bind s back");
    testing_support::WriteFile(root / ".hidden", "secret");
    std::filesystem::create_directories(root / "empty");
    return root;
}

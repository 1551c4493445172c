#pragma once
// One machine of a shared-folder test: its own working folder and home, the command line run
// against them as the program runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLineInterface.h"
#include "tests/support/TempDir.h"

namespace share_testing {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out, err;
};

// One machine: its working folder and home; detection finds no prefix of the real machine.
class Machine {
public:
    explicit Machine(std::string name) : m_Name(std::move(name)) {}

    Result Run(std::vector<std::string> arguments) {
        testing_support::ScopedEnv home("HOME", m_Home.str().c_str()), prefix("WINEPREFIX", nullptr),
            config("XDG_CONFIG_HOME", (m_Home.str() + "/.config").c_str()),
            data("XDG_DATA_HOME", (m_Home.str() + "/.local/share").c_str());
        std::ostringstream out, err;
        cli::Environment environment{m_Work.str(), "share-test-window-" + m_Name, &out, &err, false};
        // Never the machine's own firmware: a machine is a Steam Deck only when its test says so.
        environment.dmiProductNameFile = (m_Home.path() / "product_name").string();
        arguments.insert(arguments.begin(), "Brindlecast");
        const int status = cli::Run(arguments, environment);
        return {status, out.str(), err.str()};
    }
    // --list as lines.
    std::vector<std::string> List() {
        const Result listed = Run({"--list"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        std::vector<std::string> lines;
        std::istringstream in(listed.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path home() const { return m_Home.path(); }
    fs::path work() const { return m_Work.path(); }

private:
    std::string m_Name;
    testing_support::TempDir m_Work, m_Home;
};

} // namespace share_testing

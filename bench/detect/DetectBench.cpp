// Times game detection on a machine with many Proton prefixes: 100 prefixes under a scratch Steam
// library, each with a real-size registry (system.reg about 1.7 MB, as Wine 8 writes it, plus
// user.reg), all a little different so that no result is shared by accident.
//   none   choosing a program installed in none of them (Call of Duty - World at War)
//   last   choosing one installed only in the last prefix searched (Call of Duty 4)
// Each is what "Continue" does: find the prefixes, then evaluate the choice; run several times, the
// median reported, with the load average beside each figure. The files are in the page cache (they were just written), as on a machine
// where the launcher ran a moment ago. The peak is the resident high-water mark while detecting.
// For reference, grep reads every registry file once for the same key, in each run right after
// the detections, so both meet the machine as it is; a detection that read the registries more
// than once would show in the ratio, the last line.
//
//   detect_bench [work folder]   default: a new folder under $TMPDIR or /tmp, removed afterwards
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "detect/WindowsEnvironment.h"
#include "detect/PresetDetection.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::PeakMegabytes;
using bench::Seconds;

constexpr int kPrefixes = 100;
constexpr int kRuns = 15;
constexpr std::size_t kSystemRegSize = 1700u << 10;
constexpr std::size_t kUserRegSize = 160u << 10;

// Starts the resident high-water mark afresh, so the peak is detection's, not the set-up's.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

std::string Guid(std::mt19937& random) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{%08x-%04x-%04x-%04x-%08x%04x}", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random() & 0xFFFF), static_cast<unsigned>(random() & 0xFFFF),
                  static_cast<unsigned>(random() & 0xFFFF), static_cast<unsigned>(random()),
                  static_cast<unsigned>(random() & 0xFFFF));
    return buffer;
}

std::string Dword(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

std::string KeyLine(const std::string& path, unsigned time) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "] %u\n#time=1da%013x\n", 1700000000u + time, time * 7919u);
    return "\n[" + path + stamp;
}

std::string HexValue(const std::string& name, std::mt19937& random, int bytes) {
    std::string line = "\"" + name + "\"=hex:";
    int column = static_cast<int>(line.size());
    for (int i = 0; i < bytes; ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(random() & 0xFF));
        line += byte;
        column += 2;
        if (i + 1 < bytes) {
            line += ',';
            ++column;
            if (column > 76) {      // Wine wraps long data with a backslash
                line += "\\\n  ";
                column = 2;
            }
        }
    }
    return line + "\n";
}

// A system.reg like the one Wine 8 writes: mostly COM classes and interfaces, their 32-bit
// copies, fonts, services, and the profile list; `variant` makes each prefix's file its own.
std::string SystemReg(int variant, bool withCallOfDuty4) {
    std::mt19937 random(12345);        // the same base everywhere; the variant changes details
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    text += KeyLine("Software\\\\Bench\\\\Prefix " + std::to_string(variant), variant);
    text += "\"Variant\"=dword:" + Dword(static_cast<unsigned>(variant)) + "\n";
    unsigned time = static_cast<unsigned>(variant) * 131u;
    int i = 0;
    while (text.size() < kSystemRegSize) {
        const std::string clsid = Guid(random);
        const std::string dll = "C:\\\\windows\\\\system32\\\\lib" + std::to_string(i % 700) + ".dll";
        for (const char* root : {"Software\\\\Classes\\\\CLSID\\\\", "Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\"}) {
            text += KeyLine(root + clsid, ++time) + "@=\"Wine class " + std::to_string(i) + "\"\n";
            text += KeyLine(root + clsid + "\\\\InProcServer32", ++time) + "@=\"" + dll +
                    "\"\n\"ThreadingModel\"=\"Both\"\n";
        }
        const std::string iid = Guid(random);
        text += KeyLine("Software\\\\Classes\\\\Interface\\\\" + iid, ++time) + "@=\"IWine" + std::to_string(i) + "\"\n";
        text += KeyLine("Software\\\\Classes\\\\Interface\\\\" + iid + "\\\\ProxyStubClsid32", ++time) + "@=\"" +
                clsid + "\"\n";
        if (i % 5 == 0)
            text += KeyLine("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" + iid,
                            ++time) +
                    "\"DisplayName\"=\"Wine component " + std::to_string(i) + "\"\n\"InstallLocation\"=str(2):\"%ProgramFiles%\\\\Wine\\\\x" +
                    std::to_string(i) + "\"\n";
        if (i % 7 == 0)
            text += KeyLine("System\\\\CurrentControlSet\\\\Services\\\\svc" + std::to_string(i), ++time) +
                    "\"ImagePath\"=str(2):\"C:\\\\windows\\\\system32\\\\svc" + std::to_string(i) +
                    ".exe\"\n\"Start\"=dword:00000003\n\"Type\"=dword:00000010\n" +
                    HexValue("FailureActions", random, 24 + (i % 40));
        if (i % 50 == 0) {
            text += KeyLine("Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts\\\\Set" + std::to_string(i), ++time);
            for (int f = 0; f < 20; ++f)
                text += "\"Font " + std::to_string(f) + " Caf\\x00e9 (TrueType)\"=\"font" + std::to_string(f) + ".ttf\"\n";
        }
        ++i;
    }
    text += KeyLine("Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\S-1-5-21-0-0-0-1000", ++time) +
            "\"ProfileImagePath\"=\"C:\\\\users\\\\steamuser\"\n";
    if (withCallOfDuty4)
        text += KeyLine("Software\\\\Wow6432Node\\\\Activision\\\\Call of Duty 4", ++time) +
                "\"InstallPath\"=\"C:\\\\Program Files (x86)\\\\Steam\\\\steamapps\\\\common\\\\Call of Duty 4\\\\\"\n";
    return text;
}

std::string UserReg(int variant) {
    std::mt19937 random(777);
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
    unsigned time = static_cast<unsigned>(variant) * 17u;
    text += KeyLine("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders", ++time) +
            "\"AppData\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Roaming\"\n"
            "\"Local AppData\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\"\n"
            "\"Personal\"=str(2):\"%USERPROFILE%\\\\Documents\"\n";
    int i = 0;
    while (text.size() < kUserRegSize) {
        text += KeyLine("Software\\\\Wine\\\\AppDefaults\\\\game" + std::to_string(i) + ".exe\\\\DllOverrides", ++time) +
                "\"d3d11\"=\"native\"\n\"dxgi\"=\"native\"\n";
        text += KeyLine("Control Panel\\\\Settings " + std::to_string(i), ++time) + HexValue("Mask", random, 16);
        ++i;
    }
    text += KeyLine("Software\\\\Valve\\\\Steam", ++time) + "\"Variant\"=dword:" + Dword(static_cast<unsigned>(variant)) + "\n";
    return text;
}

struct Scratch {
    fs::path root;
    bool remove = false;
    ~Scratch() {
        if (remove) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }
};

// Runs grep over every registry file: the time to read all of them once.
double RunGrep(const std::vector<std::string>& files) {
    std::vector<char*> argv = {const_cast<char*>("grep"), const_cast<char*>("-l"), const_cast<char*>("-F"),
                               const_cast<char*>("-i"), const_cast<char*>("Call of Duty WAW")};
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("grep");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "grep failed\n");
        std::exit(1);
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    Scratch scratch;
    if (argc > 1) {
        scratch.root = fs::absolute(argv[1]);
    } else {
        scratch.root = fs::temp_directory_path() / ("brindlecast-detect-bench-" + std::to_string(std::random_device{}()));
        scratch.remove = true;
    }
    const fs::path home = scratch.root / "home";
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library = scratch.root / "SteamLibrary";
    fs::create_directories(home);
    Write(steam / "steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
              library.string() + "\"\n\t}\n}\n");

    std::printf("writing %d prefixes under %s\n", kPrefixes, library.c_str());
    std::vector<std::string> registryFiles;
    std::uintmax_t bytes = 0;
    fs::path last;
    for (int n = 0; n < kPrefixes; ++n) {
        const fs::path prefix = library / "steamapps/compatdata" / std::to_string(200000 + 10 * n) / "pfx";
        const bool isLast = n + 1 == kPrefixes;
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c/windows/system32");
        fs::create_directories(prefix / "drive_c/users/steamuser/AppData/Roaming");
        fs::create_directories(prefix / "drive_c/users/steamuser/Documents");
        fs::create_directories(prefix / "drive_c/users/Public");
        fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
        fs::create_directory_symlink("/", prefix / "dosdevices/z:");
        if (isLast) {
            fs::create_directories(prefix / "drive_c/Program Files (x86)/Steam/steamapps/common/Call of Duty 4/players/profiles");
            last = prefix;
        }
        const std::string system = SystemReg(n, isLast), user = UserReg(n);
        Write(prefix / "system.reg", system);
        Write(prefix / "user.reg", user);
        registryFiles.push_back((prefix / "system.reg").string());
        registryFiles.push_back((prefix / "user.reg").string());
        bytes += system.size() + user.size();
    }
    std::printf("registry files: %zu, %.1f MB in all (system.reg %.2f MB each)\n", registryFiles.size(),
                static_cast<double>(bytes) / (1 << 20), static_cast<double>(kSystemRegSize) / (1 << 20));

    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("WINEPREFIX");
    setenv("USER", "steamuser", 1);

    const std::string expected = (last / "drive_c/Program Files (x86)/Steam/steamapps/common/Call of Duty 4/players/profiles").string();
    auto choose = [](int radioId) {
        const auto environments = detect::FindWindowsEnvironments();
        return detect::EvaluateChoice(radioId, environments);
    };

    RunGrep(registryFiles);   // warm-up, as the detections have had theirs in the writing
    ResetPeak();
    std::vector<double> none, found, grep;
    for (int run = 1; run <= kRuns; ++run) {
        auto start = Clock::now();
        const detect::ChoiceResult a = choose(1020);
        none.push_back(Seconds(start));
        start = Clock::now();
        const detect::ChoiceResult b = choose(1019);
        found.push_back(Seconds(start));
        if (a.outcome != detect::ChoiceOutcome::NotInstalled || b.outcome != detect::ChoiceOutcome::Detected ||
            b.detection.sourcePath != expected) {
            std::fprintf(stderr, "wrong result: %s / %s\n", a.message.c_str(), b.detection.sourcePath.c_str());
            return 1;
        }
        grep.push_back(RunGrep(registryFiles));
        std::printf("run %d: none %.3f s, last %.3f s, grep %.3f s (load average %.2f)\n", run, none.back(),
                    found.back(), grep.back(), bench::LoadAverage());
        std::fflush(stdout);
    }
    const double peak = PeakMegabytes();

    const double noneMedian = Median(none), lastMedian = Median(found), grepMedian = Median(grep);
    const double load = bench::LoadAverage();
    std::printf("detect %d prefixes: none %.3f s, last %.3f s, peak %.0f MB (median of %d runs, load average %.2f)\n",
                kPrefixes, noneMedian, lastMedian, peak, kRuns, load);
    std::printf("grep -F over the same registry files: %.3f s; detect/grep: none %.3f, last %.3f (load average %.2f)\n",
                grepMedian, noneMedian / grepMedian, lastMedian / grepMedian, load);
    // The slower of the two choices against grep; the ratio is the line's last figure.
    std::printf("detect/grep median wall ratio (load average %.2f): %.3f\n", load,
                std::max(noneMedian, lastMedian) / grepMedian);
    return 0;
}

// Prints how long the configuration store takes with a large list: saving, loading, walking and
// finding by name. Run: store_bench [COUNT] (default 10000) in a scratch folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "store/ConfigFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back when the system time is changed, and the double result keeps
// fractions of a millisecond for the short steps.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    // The random suffix keeps separate runs apart, so that removing the folder at the end does not
    // take another run's file with it.
    const auto folder = std::filesystem::temp_directory_path() / ("brindlecast-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / kConfigFileName).string();

    {
        // This block ends the first collection's life before loading starts, so the records
        // counted later can only have come through the file.
        ProgramCollection collection;
        auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            auto* record = new CProgramElement();
            // Alternates 0 and 1, so the saved list mixes both kinds of record.
            record->SetIsDirectory(i % 2);
            record->SetSingleFileName("config.cfg");
            record->SetRestorePath("/home/player/.wine/drive_c/Games/Example " + std::to_string(i) + "/players");
            record->SetSavePath("/home/player/Brindlecast/Configuration " + std::to_string(i));
            record->SetOptionName("Configuration " + std::to_string(i));
            collection.Add(record);
        }
        std::printf("add %d records:        %8.1f ms\n", count, MillisecondsSince(start));

        start = Clock::now();
        SaveConfigFile(collection, path);
        std::printf("save:                   %8.1f ms (%ju bytes)\n", MillisecondsSince(start),
                    static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
    }

    ProgramCollection collection;
    auto start = Clock::now();
    int result = LoadConfigFile(collection, path);
    std::printf("load:                   %8.1f ms (result %d, %d records)\n", MillisecondsSince(start), result,
                collection.GetCount());

    start = Clock::now();
    int walked = 0;
    // The status is tested again after each step, so a walk that leaves status 1 stops early and
    // its count falls short.
    for (CElement* e = collection.GetFirst(); e != nullptr && collection.GetStatus() == 1; e = collection.GetNext(e))
        ++walked;
    std::printf("walk:                   %8.1f ms (%d records)\n", MillisecondsSince(start), walked);

    start = Clock::now();
    // The capitals differ from the stored "Configuration 9999" (for a count of 10000), so a hit
    // depends on matching without regard to case.
    CProgramElement* last = collection.FindByName("CONFIGURATION " + std::to_string(count - 1));
    std::printf("find the last by name:  %8.1f ms (%s)\n", MillisecondsSince(start), last ? "found" : "not found");

    std::filesystem::remove_all(folder);
    // Exits with 0 only if loading returned 1, the walk met every record added and the search
    // succeeded.
    return result == 1 && walked == count && last != nullptr ? 0 : 1;
}

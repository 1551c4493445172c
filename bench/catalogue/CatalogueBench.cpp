// Prints how the shared catalogue's cost grows with its size: for 5,000, 20,000 and 100,000
// entries, the merge of the catalogue with a conflict copy (read both, merge, write) and a
// command on top of it (--list, which reads, merges and resolves every entry, as every command
// does), each as seconds per 10,000 entries and peak memory. Linear work gives the same seconds
// per 10,000 entries at every size: the last line is the ratio of the time per entry at 100,000
// to that at 5,000 (about 1 when linear; 20 when quadratic).
// Run in a scratch folder of its own (made under the system's temporary folder, removed after).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "cli/CommandLineInterface.h"
#include "sharing/Catalogue.h"
#include "sharing/SharedFolder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A catalogue as years of use on three machines leave it: folders and files, preconfigured
// options, known folders and paths of one machine, renames and deletions.
sharing::Catalogue MakeCatalogue(std::size_t count, std::mt19937_64& random) {
    static const char* machines[] = {"a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0", "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1",
                                     "c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2"};
    static const char* names[] = {"PC", "Deck", "Laptop"};
    sharing::Catalogue catalogue;
    catalogue.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        sharing::CatalogueEntry entry;
        char id[24];
        std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(random()));
        entry.id = id;
        entry.name = "Configuration " + std::to_string(i);
        entry.saveFolder = entry.name;
        entry.isDirectory = i % 3 != 0;
        if (!entry.isDirectory)
            entry.singleFileName = "config.cfg";
        switch (i % 3) {
        case 0: entry.source.kind = sharing::PortableSource::Kind::Preset; entry.source.presetId = 1017; break;
        case 1:
            entry.source.kind = sharing::PortableSource::Kind::Known;
            entry.source.folder = sharing::KnownFolder::Home;
            entry.source.rest = ".config/game " + std::to_string(i);
            break;
        default: break;
        }
        const std::size_t changes = 1 + random() % 4;
        for (std::size_t c = 0; c < changes; ++c) {
            const std::size_t m = random() % 3;
            char when[32];
            std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(1 + random() % 12),
                          static_cast<int>(1 + random() % 28), static_cast<int>(random() % 24),
                          static_cast<int>(random() % 60), static_cast<int>(random() % 60));
            sharing::MarkChanged(entry, machines[m], names[m], when);
        }
        entry.deleted = i % 17 == 0;
        catalogue.entries.push_back(std::move(entry));
    }
    return catalogue;
}

struct Figures {
    double merge = 0, command = 0, peak = 0;
};

Figures Measure(std::size_t count, const fs::path& scratch) {
    std::mt19937_64 random(count);
    const fs::path shared = scratch / ("shared-" + std::to_string(count));
    const fs::path work = scratch / ("work-" + std::to_string(count));
    fs::create_directories(shared);
    fs::create_directories(work);
    const sharing::Catalogue catalogue = MakeCatalogue(count, random);
    // Another machine's copy: one entry in a hundred changed there since they last agreed.
    sharing::Catalogue theirs = catalogue;
    for (std::size_t i = 0; i < theirs.entries.size(); i += 100)
        sharing::MarkChanged(theirs.entries[i], "d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3", "Other", "2026-12-31T23:59:59Z");
    const std::string mine = sharing::FormatCatalogue(catalogue);
    const std::string copy = sharing::FormatCatalogue(theirs);
    Write(work / "Brindlecast.share", "folder=" + shared.string() + "\r\nmachine=PC\r\n");

    Figures best{1e9, 1e9, 0};
    for (int run = 0; run < 3; ++run) {
        Write(shared / sharing::kCatalogueFileName, mine);
        Write(shared / "Brindlecast.sync-conflict-20261231-235959-DDDDDDD.catalogue", copy);
        auto start = bench::Clock::now();
        std::string problem;
        const auto merged = sharing::SyncCatalogue(shared.string(), problem);
        const double merge = bench::Seconds(start);
        if (!merged || merged->entries.size() < count) {
            std::fprintf(stderr, "the merge failed: %s\n", problem.c_str());
            std::exit(1);
        }
        std::ostringstream out, err;
        cli::Environment environment{work.string(), "catalogue-bench-window", &out, &err, false};
        start = bench::Clock::now();
        const int status = cli::Run({"Brindlecast", "--list"}, environment);
        const double command = bench::Seconds(start);
        if (status != 0) {
            std::fprintf(stderr, "--list failed: %s\n", err.str().c_str());
            std::exit(1);
        }
        best.merge = std::min(best.merge, merge);
        best.command = std::min(best.command, command);
    }
    best.peak = bench::PeakMegabytes();
    return best;
}

} // namespace

int main() {
    const fs::path scratch = fs::temp_directory_path() / ("brindlecast-catalogue-bench-" + std::to_string(std::random_device{}()));
    const fs::path home = scratch / "home";
    fs::create_directories(home / ".config");
    // Detection and known folders look in a home of the benchmark's own, with no Wine in it.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("WINEPREFIX");

    const std::size_t sizes[] = {5000, 20000, 100000};
    double first = 0, last = 0;
    for (const std::size_t count : sizes) {
        const Figures figures = Measure(count, scratch);
        const double per = 10000.0 / static_cast<double>(count);
        std::printf("catalogue %zu entries: merge with a conflict copy %.3f s per 10,000 entries, --list %.3f s per "
                    "10,000 entries, peak %.0f MB\n",
                    count, figures.merge * per, figures.command * per, figures.peak);
        const double total = (figures.merge + figures.command) / static_cast<double>(count);
        if (count == sizes[0])
            first = total;
        last = total;
        std::fflush(stdout);
    }
    std::error_code error;
    fs::remove_all(scratch, error);
    std::printf("catalogue time per entry at 100,000 over at 5,000 entries (1 when linear): %.2f\n", last / first);
    return 0;
}

// The commands of shared configurations killed at any moment, or stopped by a full disk, and then
// run again: the catalogue still reads, every configuration is still there or the command has
// done its work, a conflict copy of the catalogue goes only once its content is merged, and no
// saved setting is lost. Each command runs in a child process that is killed part-way: once just
// before each file it replaces takes its place, and at random moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "sharing/Catalogue.h"
#include "sharing/CatalogueMerge.h"
#include "sharing/SharedFolder.h"
#include "tests/cli/ShareMachine.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeState.h"

namespace fs = std::filesystem;
using share_testing::Machine;
using share_testing::Result;
using testing_support::ReadFile;
using testing_support::StateOf;
using testing_support::TempDir;
using testing_support::TreeState;
using testing_support::WriteFile;

namespace {

using Names = std::set<std::string>;

const char* const kCopyName = "Brindlecast.sync-conflict-20261215-132001-BBBBBBB.catalogue";

// Two machines sharing a folder. A has "Comp" (a folder of its home, backed up once) and "Notes"
// (a file outside its home, so its source is A's own and kept in A's Brindlecast.share).
struct Scene {
    TempDir shared, elsewhere;
    Machine a{"A"}, b{"B"};
    std::map<std::string, std::string> copies;   // conflict copies of the catalogue: name -> text

    Scene() {
        Expect(a.Run({"--share", shared.str(), "--machine", "A"}));
        Expect(b.Run({"--share", shared.str(), "--machine", "B"}));
        WriteFile(a.home() / "game/a.cfg", "saved");
        WriteFile(a.home() / "game/sub/b.cfg", "saved too");
        fs::create_directories(b.home() / "game");
        Expect(a.Run({"--create", "Comp", (a.home() / "game").string()}));
        Expect(a.Run({"--backup", "Comp"}));
        WriteFile(elsewhere / "notes/x.ini", "notes");
        Expect(a.Run({"--create", "Notes", (elsewhere / "notes/x.ini").string()}));
    }
    static void Expect(const Result& result) { ASSERT_EQ(result.status, 0) << result.err; }

    // B's "Two" reached the shared folder as the engine's conflict copy beside A's catalogue.
    void AddConflictCopy() {
        const std::string before = ReadFile(shared / sharing::kCatalogueFileName);
        fs::create_directories(b.home() / "g2");
        Expect(b.Run({"--create", "Two", (b.home() / "g2").string()}));
        fs::rename(shared / sharing::kCatalogueFileName, shared / kCopyName);
        WriteFile(shared / sharing::kCatalogueFileName, before);
        copies[kCopyName] = ReadFile(shared / kCopyName);
    }

    std::optional<sharing::Catalogue> Catalogue() const {
        if (!fs::exists(shared / sharing::kCatalogueFileName))
            return std::nullopt;
        return sharing::ParseCatalogue(ReadFile(shared / sharing::kCatalogueFileName));
    }
    Names LiveNames() const {
        Names names;
        if (const auto catalogue = Catalogue())
            for (const auto& entry : catalogue->entries)
                if (!entry.deleted)
                    names.insert(entry.name);
        return names;
    }
    std::optional<sharing::ShareSettings> SettingsOfA() const {
        std::string problem;
        return sharing::LoadShareSettings(a.work().string(), problem);
    }
    // The files a command or the sync engine left in the shared folder for a while: the atomic
    // writer's temporary files and what a BACKUP builds beside a save folder.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shared.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".Brindlecast.", 0) == 0 || name.find("brindlecast-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }
};

// What every moment of a command keeps, killed or not.
void ExpectNothingLost(const Scene& scene, const std::vector<Names>& allowedNames,
                       const std::map<std::string, std::string>& sourcesBefore) {
    const auto catalogue = scene.Catalogue();
    ASSERT_TRUE(catalogue.has_value()) << ReadFile(scene.shared / sharing::kCatalogueFileName);
    const Names live = scene.LiveNames();
    bool allowed = false;
    for (const Names& names : allowedNames)
        allowed = allowed || names == live;
    std::string shown;
    for (const std::string& name : live)
        shown += "\"" + name + "\" ";
    EXPECT_TRUE(allowed) << "live: " << shown;
    // A's own sources (of its machine-only configurations) are never dropped.
    const auto settings = scene.SettingsOfA();
    ASSERT_TRUE(settings.has_value());
    for (const auto& [id, path] : sourcesBefore) {
        const auto kept = settings->sources.find(id);
        EXPECT_TRUE(kept != settings->sources.end() && kept->second == path) << id;
    }
    // A conflict copy is there as it was, or every entry of it has been merged.
    for (const auto& [name, text] : scene.copies) {
        if (fs::exists(scene.shared / name)) {
            EXPECT_EQ(ReadFile(scene.shared / name), text);
            continue;
        }
        auto merged = *catalogue;
        const auto copy = sharing::ParseCatalogue(text);
        ASSERT_TRUE(copy.has_value());
        for (const auto& entry : copy->entries) {
            const sharing::CatalogueEntry* found = merged.FindId(entry.id);
            EXPECT_TRUE(found && sharing::HasSeen(*found, entry)) << name << " lost " << entry.name;
        }
    }
}

// One command of A's killed part-way, then run again.
struct KillCase {
    const char* title;
    std::function<void(Scene&)> prepare;          // after the scene is set up
    std::function<std::vector<std::string>(const Scene&)> command;
    std::vector<Names> allowedNames;              // the live names at any moment
    Names finalNames;                             // once it has been run again
    std::function<void(const Scene&)> keeps;      // what else holds at any moment
    std::function<void(const Scene&)> finished;   // what holds once it has been run again
};

// A command that needs no folder of the scene.
std::function<std::vector<std::string>(const Scene&)> Fixed(std::vector<std::string> command) {
    return [command](const Scene&) { return command; };
}

// --create of a folder outside A's home: its source is kept in A's Brindlecast.share.
std::vector<std::string> CreateFresh(const Scene& scene) {
    return {"--create", "Fresh", (scene.elsewhere / "notes").string()};
}

// A's own "Mine", made and backed up while its working folder shared nothing.
void MakeOwnConfiguration(Scene& scene) {
    const fs::path settings = scene.a.work() / sharing::kShareSettingsFileName;
    fs::rename(settings, scene.a.work() / "share.away");
    WriteFile(scene.a.home() / "mine/m.cfg", "mine");
    WriteFile(scene.a.home() / "mine/deep/n.cfg", "mine too");
    Scene::Expect(scene.a.Run({"--create", "Mine", (scene.a.home() / "mine").string()}));
    Scene::Expect(scene.a.Run({"--backup", "Mine"}));
    fs::rename(scene.a.work() / "share.away", settings);
}

bool OwnHasMine(const Scene& scene) {
    return ReadFile(scene.a.work() / "Brindlecast.ini").find("Mine") != std::string::npos;
}

std::vector<KillCase> KillCases() {
    const Names before{"Comp", "Notes"};
    const auto savedKept = [](const fs::path& folder) {
        return [folder](const Scene& scene) {
            EXPECT_EQ(ReadFile(scene.shared.path() / folder / "a.cfg"), "saved");
            EXPECT_EQ(ReadFile(scene.shared.path() / folder / "sub/b.cfg"), "saved too");
        };
    };
    return {
        {"re-share under another machine name", {},
         [](const Scene& scene) { return std::vector<std::string>{"--share", scene.shared.str(), "--machine", "A2"}; },
         {before}, before,
         [](const Scene& scene) {
             const auto settings = scene.SettingsOfA();
             ASSERT_TRUE(settings);
             EXPECT_EQ(settings->folder, scene.shared.str());
             EXPECT_TRUE(settings->machine == "A" || settings->machine == "A2") << settings->machine;
             EXPECT_EQ(ReadFile(scene.shared / "Comp/a.cfg"), "saved");
         },
         [](const Scene& scene) { EXPECT_EQ(scene.SettingsOfA()->machine, "A2"); }},
        {"create with a path of this machine", {}, CreateFresh, {before, {"Comp", "Notes", "Fresh"}},
         {"Comp", "Notes", "Fresh"}, savedKept("Comp"),
         [](const Scene& scene) {
             // Made once, and with its source on A.
             const auto catalogue = scene.Catalogue();
             int made = 0;
             for (const auto& entry : catalogue->entries)
                 if (entry.name == "Fresh") {
                     ++made;
                     EXPECT_EQ(scene.SettingsOfA()->sources.count(entry.id), 1u);
                 }
             EXPECT_EQ(made, 1);
         }},
        {"rename", {}, Fixed({"--rename", "Comp", "Ranked"}), {before, {"Ranked", "Notes"}}, {"Ranked", "Notes"},
         [](const Scene& scene) {
             // The saved settings are under one name or the other.
             const fs::path folder = fs::exists(scene.shared / "Ranked") ? "Ranked" : "Comp";
             EXPECT_EQ(ReadFile(scene.shared.path() / folder / "a.cfg"), "saved");
             EXPECT_EQ(ReadFile(scene.shared.path() / folder / "sub/b.cfg"), "saved too");
         },
         [savedKept](const Scene& scene) {
             savedKept("Ranked")(scene);
             EXPECT_FALSE(fs::exists(scene.shared / "Comp"));
         }},
        {"delete", {}, Fixed({"--delete", "Comp"}), {before, {"Notes"}}, {"Notes"}, savedKept("Comp"), savedKept("Comp")},
        {"share this machine's own configuration", MakeOwnConfiguration, Fixed({"--share-configuration", "Mine"}),
         {before, {"Comp", "Notes", "Mine"}}, {"Comp", "Notes", "Mine"},
         [](const Scene& scene) {
             // While Brindlecast.ini has it, its save folder is whole; a shared one is never half.
             if (OwnHasMine(scene)) {
                 EXPECT_EQ(ReadFile(scene.a.work() / "Mine/m.cfg"), "mine");
                 EXPECT_EQ(ReadFile(scene.a.work() / "Mine/deep/n.cfg"), "mine too");
             }
             if (fs::exists(scene.shared / "Mine")) {
                 EXPECT_EQ(ReadFile(scene.shared / "Mine/m.cfg"), "mine");
                 EXPECT_EQ(ReadFile(scene.shared / "Mine/deep/n.cfg"), "mine too");
             }
             EXPECT_TRUE(OwnHasMine(scene) || scene.LiveNames().count("Mine"));
         },
         [](const Scene& scene) {
             EXPECT_FALSE(OwnHasMine(scene));
             EXPECT_FALSE(fs::exists(scene.shared / "Brindlecast.copying-A"));
             EXPECT_EQ(ReadFile(scene.shared / "Mine/m.cfg"), "mine");
         }},
        {"merge of a conflict copy", [](Scene& scene) { scene.AddConflictCopy(); }, Fixed({"--list"}),
         {before, {"Comp", "Notes", "Two"}}, {"Comp", "Notes", "Two"}, savedKept("Comp"),
         [](const Scene& scene) { EXPECT_FALSE(fs::exists(scene.shared / kCopyName)); }},
        {"create with a conflict copy waiting", [](Scene& scene) { scene.AddConflictCopy(); }, CreateFresh,
         {before, {"Comp", "Notes", "Two"}, {"Comp", "Notes", "Two", "Fresh"}}, {"Comp", "Notes", "Two", "Fresh"},
         savedKept("Comp"), [](const Scene& scene) { EXPECT_FALSE(fs::exists(scene.shared / kCopyName)); }},
    };
}

// Runs A's command in a child killed just before the `n`th file it replaces takes its place;
// false when the command finished first.
bool KilledBeforeReplace(Scene& scene, const std::vector<std::string>& command, int n) {
    const auto outcome = testing_support::RunWithWatchdog(
        [&] {
            int replaced = 0;
            platform::SetBeforeReplaceHookForTesting([&](const std::string&) {
                if (++replaced == n)
                    ::raise(SIGKILL);
            });
            scene.a.Run(command);
            return 0;
        },
        std::chrono::seconds(60));
    return outcome.finished && !outcome.exited;
}

std::chrono::microseconds TimeOfCommand(const KillCase& kill) {
    // The shortest of a few runs: one slow run (a cold cache, a busy machine) would put most of
    // the kills after the command's end.
    auto shortest = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
        Scene again;
        if (kill.prepare)
            kill.prepare(again);
        const auto command = kill.command(again);
        const auto start = std::chrono::steady_clock::now();
        testing_support::RunInChild([&] { return again.a.Run(command).status; });
        shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start));
    }
    return shortest;
}

void CheckAfterKill(Scene& scene, const KillCase& kill, const std::map<std::string, std::string>& sourcesBefore) {
    {
        SCOPED_TRACE("killed");
        ExpectNothingLost(scene, kill.allowedNames, sourcesBefore);
        kill.keeps(scene);
    }
    // Run again, it does its work (or says it was done already).
    scene.a.Run(kill.command(scene));
    SCOPED_TRACE("run again");
    ExpectNothingLost(scene, {kill.finalNames}, sourcesBefore);
    EXPECT_EQ(scene.LiveNames(), kill.finalNames);
    kill.keeps(scene);
    kill.finished(scene);
    EXPECT_EQ(scene.Leftovers(), std::vector<std::string>{});
    // And B, the other machine, reads the same catalogue.
    EXPECT_EQ(scene.b.List().size(), kill.finalNames.size());
}

TEST(ShareKillTest, ACommandKilledBeforeAnyFileTakesItsPlaceLosesNothingAndIsFinishedByARetry) {
    for (const KillCase& kill : KillCases()) {
        SCOPED_TRACE(kill.title);
        bool finished = false;
        for (int n = 1; n <= 12 && !finished; ++n) {
            SCOPED_TRACE("killed before replacement " + std::to_string(n));
            Scene scene;
            if (kill.prepare)
                kill.prepare(scene);
            const auto sourcesBefore = scene.SettingsOfA()->sources;
            finished = !KilledBeforeReplace(scene, kill.command(scene), n);
            CheckAfterKill(scene, kill, sourcesBefore);
        }
        EXPECT_TRUE(finished) << "still replacing files after 12";
    }
}

TEST(ShareKillTest, ACommandKilledAtAnyMomentLosesNothingAndIsFinishedByARetry) {
    std::mt19937 random(5);
    for (const KillCase& kill : KillCases()) {
        SCOPED_TRACE(kill.title);
        const auto span = TimeOfCommand(kill);
        int killed = 0;
        // Eight rounds, and more while none was killed part-way: the moments are random.
        for (int round = 0; round < 40 && (round < 8 || killed == 0); ++round) {
            SCOPED_TRACE(round);
            Scene scene;
            if (kill.prepare)
                kill.prepare(scene);
            const auto sourcesBefore = scene.SettingsOfA()->sources;
            const auto command = kill.command(scene);
            killed += testing_support::RunAndKill([&] { scene.a.Run(command); },
                                                  std::chrono::microseconds(random() % (span.count() * 5 / 4 + 1)));
            CheckAfterKill(scene, kill, sourcesBefore);
        }
        EXPECT_GT(killed, 0) << "every round finished before its kill";
    }
}

// Comp's live settings since its first BACKUP: one file changed, many added.
void ChangeLiveSettings(Scene& scene) {
    for (int i = 0; i < 60; ++i)
        WriteFile(scene.a.home() / "game" / ("p" + std::to_string(i % 6)) / ("f" + std::to_string(i) + ".cfg"),
                  std::string(2048, static_cast<char>('a' + i % 26)));
    WriteFile(scene.a.home() / "game/a.cfg", "new");
}

// BACKUP of a shared configuration: its save folder is as before or as after, whatever moment
// the kill came at, and the backup stamp still reads.
TEST(ShareKillTest, ABackupOfASharedConfigurationKilledAtAnyMomentLeavesItsSaveFolderWhole) {
    std::mt19937 random(9);
    std::chrono::microseconds span{0};
    int killed = 0;
    // Twelve rounds, and more while none was killed part-way: the moments are random.
    for (int round = 0; round < 40 && (round < 12 || killed == 0); ++round) {
        SCOPED_TRACE(round);
        Scene scene;
        ChangeLiveSettings(scene);
        const TreeState before = StateOf(scene.shared / "Comp", false);
        TreeState after = before;
        for (const auto& [name, line] : StateOf(scene.a.home() / "game", false))
            after[name] = line;
        if (span.count() == 0) {
            Scene twin;
            ChangeLiveSettings(twin);
            const auto start = std::chrono::steady_clock::now();
            testing_support::RunInChild([&] { return twin.a.Run({"--backup", "Comp"}).status; });
            span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        }
        killed += testing_support::RunAndKill([&] { scene.a.Run({"--backup", "Comp"}); },
                                              std::chrono::microseconds(random() % (span.count() * 3 / 2 + 1)));
        const TreeState killed = StateOf(scene.shared / "Comp", false);
        EXPECT_TRUE(killed == before || killed == after) << killed.size() << " entries";
        ExpectNothingLost(scene, {{"Comp", "Notes"}}, scene.SettingsOfA()->sources);
        const Result again = scene.a.Run({"--backup", "Comp"});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(StateOf(scene.shared / "Comp", false), after);
        EXPECT_EQ(scene.Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(scene.shared / sharing::kBackupStampsFolderName / "A.txt").rfind("machine=A\r\n", 0), 0u);
        // B restores what A backed up last.
        const Result restored = scene.b.Run({"--restore", "Comp"});
        ASSERT_EQ(restored.status, 0) << restored.err;
        EXPECT_EQ(ReadFile(scene.b.home() / "game/a.cfg"), "new");
    }
    EXPECT_GT(killed, 0) << "every round finished before its kill";
}

// A disk that fills up while the catalogue is written: the command says so and changes nothing;
// once there is room again the same command does its work.
TEST(ShareKillTest, ACatalogueThatCannotBeWrittenForLackOfRoomChangesNothing) {
    struct FullCase {
        const char* title;
        bool conflictCopy;
        std::function<std::vector<std::string>(const Scene&)> command;
        const char* message;
        Names finalNames;
    };
    const std::vector<FullCase> cases{
        {"create", false, CreateFresh, "could not be written, so nothing was changed", {"Comp", "Notes", "Fresh"}},
        {"rename", false, Fixed({"--rename", "Comp", "Ranked"}), "could not be written, so nothing was changed",
         {"Ranked", "Notes"}},
        {"delete", false, Fixed({"--delete", "Comp"}), "could not be written, so nothing was changed", {"Notes"}},
        {"merge", true, Fixed({"--list"}), "cannot be written. Nothing was done.", {"Comp", "Notes", "Two"}},
    };
    constexpr rlim_t kLimit = 8 * 1024;
    for (const FullCase& full : cases) {
        SCOPED_TRACE(full.title);
        Scene scene;
        // Enough configurations that the catalogue no longer fits.
        auto catalogue = *scene.Catalogue();
        for (int i = 0; i < 80; ++i) {
            sharing::CatalogueEntry entry;
            entry.id = "filler" + std::to_string(i);
            entry.name = "Filler " + std::to_string(i);
            entry.source.kind = sharing::PortableSource::Kind::Known;
            entry.source.rest = "filler/" + std::to_string(i);
            entry.saveFolder = entry.name;
            sharing::MarkChanged(entry, "A", "A", "2026-12-15T13:20:01Z");
            catalogue.entries.push_back(entry);
        }
        WriteFile(scene.shared / sharing::kCatalogueFileName, sharing::FormatCatalogue(catalogue));
        scene.a.List();   // written again in the merged order, as every machine writes it
        if (full.conflictCopy)
            scene.AddConflictCopy();
        ASSERT_GT(fs::file_size(scene.shared / sharing::kCatalogueFileName), kLimit);
        Names finalNames = full.finalNames;
        for (int i = 0; i < 80; ++i)
            finalNames.insert("Filler " + std::to_string(i));
        const Names namesBefore = scene.LiveNames();
        const std::string catalogueBefore = ReadFile(scene.shared / sharing::kCatalogueFileName);
        const TreeState savedBefore = StateOf(scene.shared / "Comp");
        const auto sourcesBefore = scene.SettingsOfA()->sources;
        const std::string settingsBefore = ReadFile(scene.a.work() / sharing::kShareSettingsFileName);
        const std::vector<std::string> command = full.command(scene);

        EXPECT_TRUE(testing_support::HoldsWithFileSizeLimit(
            [&] {
                const Result refused = scene.a.Run(command);
                if (refused.status == 0 || refused.err.find(full.message) == std::string::npos) {
                    std::fprintf(stderr, "status %d: %s\n", refused.status, refused.err.c_str());
                    return false;
                }
                return true;
            },
            kLimit));
        EXPECT_EQ(ReadFile(scene.shared / sharing::kCatalogueFileName), catalogueBefore);
        // This machine's own file too: it names no source of a configuration that was not made.
        EXPECT_EQ(ReadFile(scene.a.work() / sharing::kShareSettingsFileName), settingsBefore);
        EXPECT_EQ(StateOf(scene.shared / "Comp"), savedBefore);
        EXPECT_FALSE(fs::exists(scene.shared / "Ranked"));
        EXPECT_EQ(scene.Leftovers(), std::vector<std::string>{});
        ExpectNothingLost(scene, {namesBefore}, sourcesBefore);

        const Result done = scene.a.Run(command);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(scene.LiveNames(), finalNames);
        ExpectNothingLost(scene, {finalNames}, sourcesBefore);
    }
}

} // namespace

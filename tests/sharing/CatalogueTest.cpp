// The catalogue read strictly and written stably, and its merge: tables of faulty catalogues that
// must be refused with the line named, round trips that must give back what was written, and a
// property test over random copies (any order gives one result; write, read, write is a fixed
// point). The random cases come from a seeded generator, so a run can be repeated; a failure
// prints its seed.
#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "sharing/Catalogue.h"
#include "sharing/CatalogueMerge.h"

namespace {

using sharing::Catalogue;
using sharing::CatalogueEntry;

// A catalogue as the program writes it, with one line changed, removed or added.
const std::string kGood = "Brindlecast catalogue 1\n"
                          "\n"
                          "[a1]\n"                              // line 3
                          "name=Competitive\n"                  // 4
                          "kind=file\n"                         // 5
                          "file=TeamSpeak.Conf\n"               // 6
                          "source=preset 1017\n"                // 7
                          "save=Competitive\n"                  // 8
                          "changed-by=PC\n"                     // 9
                          "changed-at=2026-12-15T13:20:01Z\n"   // 10
                          "version.PC=2\n"                      // 11
                          "\n"
                          "[b2]\n"                              // 13
                          "name=Beta\n"                         // 14
                          "kind=folder\n"                       // 15
                          "source=home .config/beta\n"          // 16
                          "save=Beta\n"                         // 17
                          "changed-by=Deck\n"                   // 18
                          "changed-at=2026-12-15T13:21:00Z\n"   // 19
                          "version.Deck=1\n";                   // 20

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(CatalogueReading, TheGoodTextReadsAndWritesBackAsItWas) {
    std::string problem;
    const auto read = sharing::ParseCatalogue(kGood, &problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(sharing::FormatCatalogue(*read), kGood);
}

TEST(CatalogueReading, FaultsAreRefusedNamingTheLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* line;   // what the message must name
    };
    const Case cases[] = {
        {"the same id twice", kGood + "\n[a1]\nname=Other\nkind=folder\nsource=machine\nsave=Other\nchanged-by=PC\n"
                                      "changed-at=2026-12-15T13:22:00Z\nversion.PC=1\n",
         "line 22"},
        {"the last entry cut inside a value", kGood.substr(0, kGood.find("save=Beta") + 8), "line 17"},
        {"the last entry cut after a whole line", kGood.substr(0, kGood.find("changed-by=Deck")), "[b2]"},
        {"no name", Replaced(kGood, "name=Beta\n", ""), "[b2]"},
        {"no save folder", Replaced(kGood, "save=Competitive\n", ""), "[a1]"},
        {"no source", Replaced(kGood, "source=home .config/beta\n", ""), "[b2]"},
        {"no version count", Replaced(kGood, "version.PC=2\n", ""), "[a1]"},
        {"a file entry without its file", Replaced(kGood, "file=TeamSpeak.Conf\n", ""), "[a1]"},
        {"a control character in a value", Replaced(kGood, "name=Beta", "name=Be\x1bta"), "line 14"},
        {"a CR inside a value", Replaced(kGood, "name=Beta", "name=Be\rta"), "line 14"},
        {"a tab in a value", Replaced(kGood, "save=Beta", "save=Be\tta"), "line 17"},
        {"a key twice", Replaced(kGood, "save=Beta\n", "save=Beta\nsave=Other\n"), "line 18"},
        {"a version twice", Replaced(kGood, "version.Deck=1\n", "version.Deck=1\nversion.Deck=3\n"), "line 21"},
        {"a kind that is neither", Replaced(kGood, "kind=folder", "kind=fodler"), "line 15"},
        {"a negative count", Replaced(kGood, "version.Deck=1", "version.Deck=-1"), "line 20"},
        {"a count too large", Replaced(kGood, "version.Deck=1", "version.Deck=99999999999999999999"), "line 20"},
        {"a time of another shape", Replaced(kGood, "changed-at=2026-12-15T13:21:00Z", "changed-at=yesterday"),
         "line 19"},
        {"deleted= that is not 1", Replaced(kGood, "version.Deck=1\n", "version.Deck=1\ndeleted=yes\n"), "line 21"},
        {"a line that is no key", Replaced(kGood, "save=Beta\n", "save=Beta\nBeta\n"), "line 18"},
        {"a line before every entry", Replaced(kGood, "\n[a1]", "\nname=x\n[a1]"), "line 3"},
        {"an id line left open", Replaced(kGood, "[b2]", "[b2"), "line 13"},
        {"the wrong first line", Replaced(kGood, "Brindlecast catalogue 1", "Brindlecast catalogue"), "line 1"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(sharing::ParseCatalogue(c.text, &problem)) << c.what;
        EXPECT_NE(problem.find(c.line), std::string::npos) << c.what << ": " << problem;
    }
}

TEST(CatalogueReading, WhatIsReadIsWrittenBackTheSame) {
    // Values the old text dropped or changed on a round trip.
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"a folder entry that names a file", Replaced(kGood, "kind=folder\n", "kind=folder\nfile=notes.cfg\n")},
        {"a key of a newer version", Replaced(kGood, "version.Deck=1\n", "version.Deck=1\nlocked-by=PC\ncolour=red\n")},
        {"a tombstone without a save folder",
         Replaced(Replaced(kGood, "save=Beta", "save="), "version.Deck=1\n", "version.Deck=1\ndeleted=1\n")},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto read = sharing::ParseCatalogue(c.text, &problem);
        ASSERT_TRUE(read) << c.what << ": " << problem;
        EXPECT_EQ(sharing::FormatCatalogue(*read), c.text) << c.what;
    }
    // CR LF line ends read as LF.
    std::string crlf;
    for (char ch : kGood)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const auto read = sharing::ParseCatalogue(crlf);
    ASSERT_TRUE(read);
    EXPECT_EQ(sharing::FormatCatalogue(*read), kGood);
}

TEST(CatalogueReading, WhatWouldNotReadBackIsNeverWritten) {
    Catalogue catalogue = *sharing::ParseCatalogue(kGood);
    EXPECT_EQ(sharing::CatalogueProblem(catalogue), "");
    struct Case {
        const char* what;
        void (*change)(Catalogue&);
    } const cases[] = {
        {"a trailing CR in a name", [](Catalogue& c) { c.entries[0].name += "\r"; }},
        {"a line break in a machine name", [](Catalogue& c) { c.entries[0].changedBy = "P\nC"; }},
        {"two entries with one id", [](Catalogue& c) { c.entries[1].id = c.entries[0].id; }},
        {"an id with a bracket", [](Catalogue& c) { c.entries[1].id = "b]2"; }},
        {"a newer key's value with a line break", [](Catalogue& c) { c.entries[1].otherKeys.push_back({"x", "1\n2"}); }},
    };
    for (const Case& c : cases) {
        Catalogue changed = catalogue;
        c.change(changed);
        EXPECT_NE(sharing::CatalogueProblem(changed), "") << c.what;
    }
}

TEST(CatalogueReading, ACatalogueOverTheSizeIsRefusedWithAMessage) {
    std::string text = kGood;
    text.reserve(sharing::kMaxCatalogueBytes + 100);
    while (text.size() <= sharing::kMaxCatalogueBytes)
        text += "# padding that makes the file larger than any catalogue may be\n";
    std::string problem;
    EXPECT_FALSE(sharing::ParseCatalogue(text, &problem));
    EXPECT_NE(problem.find(std::to_string(sharing::kMaxCatalogueBytes >> 20) + " MB"), std::string::npos) << problem;
}

// --- Random copies -------------------------------------------------------------------------

constexpr const char* kMachines[] = {"m1", "m2", "m3"};
constexpr const char* kNames[] = {"Comp", "comp", "Beta", "Ranked", "Comp (from m2)"};

std::string TimeText(int minute) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2026-12-15T13:%02d:00Z", minute % 60);
    return buffer;
}

// A small world: a few entries, each copy of the catalogue a machine's view after some changes of
// its own made on top of a common start.
std::vector<Catalogue> RandomCopies(std::mt19937_64& random) {
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    Catalogue base;
    const std::size_t count = 1 + pick(4);
    for (std::size_t i = 0; i < count; ++i) {
        CatalogueEntry entry;
        entry.id = "id" + std::to_string(i);
        entry.name = kNames[pick(std::size(kNames))];
        entry.saveFolder = pick(4) == 0 ? std::string(kNames[pick(std::size(kNames))]) : entry.name;
        entry.isDirectory = pick(2) == 0;
        if (!entry.isDirectory)
            entry.singleFileName = "a.cfg";
        const char* machine = kMachines[pick(std::size(kMachines))];
        sharing::MarkChanged(entry, machine, machine, TimeText(static_cast<int>(pick(5))));
        base.entries.push_back(entry);
    }
    std::vector<Catalogue> copies;
    const std::size_t copyCount = 1 + pick(4);
    for (std::size_t c = 0; c < copyCount; ++c) {
        Catalogue copy = base;
        const char* machine = kMachines[pick(std::size(kMachines))];
        for (std::size_t changes = pick(4); changes > 0; --changes) {
            CatalogueEntry& entry = copy.entries[pick(copy.entries.size())];
            switch (pick(4)) {
            case 0: entry.name = kNames[pick(std::size(kNames))]; entry.saveFolder = entry.name; break;
            case 1: entry.deleted = true; break;
            case 2: entry.source.kind = sharing::PortableSource::Kind::Preset; entry.source.presetId = 1017; break;
            default: break;   // a change that recorded the same content (a BACKUP, say)
            }
            sharing::MarkChanged(entry, machine, machine, TimeText(5 + static_cast<int>(pick(5))));
        }
        if (pick(3) == 0 && copy.entries.size() > 1)
            copy.entries.erase(copy.entries.begin() + static_cast<long>(pick(copy.entries.size())));
        copies.push_back(copy);
    }
    return copies;
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

TEST(CatalogueProperties, AnyOrderOfAnyCopiesGivesOneResult) {
    const std::uint64_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set it here to repeat the run)");
    std::mt19937_64 random(seed);
    for (int round = 0; round < 400; ++round) {
        std::vector<Catalogue> copies = RandomCopies(random);
        const Catalogue merged = sharing::MergeCatalogues(copies);
        const std::string text = sharing::FormatCatalogue(merged);
        for (int shuffle = 0; shuffle < 4; ++shuffle) {
            std::shuffle(copies.begin(), copies.end(), random);
            for (Catalogue& copy : copies)
                std::shuffle(copy.entries.begin(), copy.entries.end(), random);
            ASSERT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues(copies)), text) << "round " << round;
        }
        // Write, read, write is a fixed point; reading back gives what was merged.
        ASSERT_EQ(sharing::CatalogueProblem(merged), "") << text;
        const auto read = sharing::ParseCatalogue(text);
        ASSERT_TRUE(read) << text;
        ASSERT_EQ(sharing::FormatCatalogue(*read), text);
        // Merging the result with itself, or with any copy it came from, changes nothing: a
        // second sync on the same files writes nothing.
        ASSERT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({merged, merged})), text) << "round " << round;
        for (const Catalogue& copy : copies)
            ASSERT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({merged, copy})), text)
                << "round " << round << "\n" << sharing::FormatCatalogue(copy);
        // Never two live configurations with one name or one save folder.
        std::set<std::string> names, folders;
        for (const CatalogueEntry& entry : merged.entries) {
            if (entry.deleted)
                continue;
            ASSERT_TRUE(names.insert(Folded(entry.name)).second) << entry.name << "\n" << text;
            ASSERT_TRUE(folders.insert(Folded(entry.saveFolder)).second) << entry.saveFolder << "\n" << text;
        }
        // Every change of every copy is seen by the merged entry of its id, or kept beside it.
        for (const Catalogue& copy : copies)
            for (const CatalogueEntry& entry : copy.entries) {
                const auto kept = std::find_if(merged.entries.begin(), merged.entries.end(),
                                               [&](const CatalogueEntry& m) { return m.id == entry.id; });
                ASSERT_NE(kept, merged.entries.end()) << entry.id;
                ASSERT_TRUE(sharing::HasSeen(*kept, entry)) << entry.id << "\n" << text;
            }
    }
}

TEST(CatalogueMerge, TiesOnTimeAndMachineBreakTheSameWayInAnyOrder) {
    // Three versions of one entry with the same counts, time, machine and name (two machines
    // that once had one name), differing only in their sources.
    CatalogueEntry a;
    a.id = "x";
    a.name = "Comp";
    a.saveFolder = "Comp";
    sharing::MarkChanged(a, "steamdeck", "steamdeck", "2026-12-15T13:20:01Z");
    CatalogueEntry b = a, c = a;
    b.source.kind = sharing::PortableSource::Kind::Preset;
    b.source.presetId = 1017;
    c.source.kind = sharing::PortableSource::Kind::Known;
    c.source.rest = "x";
    const std::vector<Catalogue> orders[] = {
        {Catalogue{{a}}, Catalogue{{b}}, Catalogue{{c}}}, {Catalogue{{c}}, Catalogue{{b}}, Catalogue{{a}}},
        {Catalogue{{b}}, Catalogue{{a}}, Catalogue{{c}}}, {Catalogue{{b}}, Catalogue{{c}}, Catalogue{{a}}}};
    const std::string first = sharing::FormatCatalogue(sharing::MergeCatalogues(orders[0]));
    for (const auto& order : orders)
        EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues(order)), first);
}

TEST(CatalogueMerge, NamesMadeByTheMergeDoNotMeetNamesThatAreThere) {
    // "Comp (from B)" exists already when a second "Comp" made on B arrives.
    CatalogueEntry first, second, third;
    first.id = "1";
    first.name = first.saveFolder = "Comp";
    sharing::MarkChanged(first, "A", "A", "2026-12-15T10:00:00Z");
    second.id = "2";
    second.name = second.saveFolder = "Comp (from B)";
    sharing::MarkChanged(second, "B", "B", "2026-12-15T11:00:00Z");
    third.id = "3";
    third.name = third.saveFolder = "comp";
    sharing::MarkChanged(third, "B", "B", "2026-12-15T12:00:00Z");
    // And a fourth with another name but the first one's save folder.
    CatalogueEntry fourth = first;
    fourth.id = "4";
    fourth.name = "Other";
    fourth.changedAt = "2026-12-15T13:00:00Z";
    const Catalogue merged = sharing::MergeCatalogues({Catalogue{{first, second}}, Catalogue{{third, fourth}}});
    std::set<std::string> names, folders;
    for (const CatalogueEntry& entry : merged.entries) {
        EXPECT_TRUE(names.insert(Folded(entry.name)).second) << entry.name;
        EXPECT_TRUE(folders.insert(Folded(entry.saveFolder)).second) << entry.saveFolder;
    }
    EXPECT_EQ(merged.entries.size(), 4u);
}

TEST(CatalogueMerge, ASplitKeepsTheSaveFolderItsMachineMovedTo) {
    // Renamed on two machines at once: each moved the save folder, so each name's folder holds
    // its own machine's files; the split must point at its own, not at a new empty one.
    CatalogueEntry base;
    base.id = "1";
    base.name = base.saveFolder = "Comp";
    sharing::MarkChanged(base, "A", "A", "2026-12-15T10:00:00Z");
    CatalogueEntry onA = base, onB = base;
    onA.name = onA.saveFolder = "Ranked";
    sharing::MarkChanged(onA, "A", "A", "2026-12-15T11:00:00Z");
    onB.name = onB.saveFolder = "Tourney";
    sharing::MarkChanged(onB, "B", "B", "2026-12-15T12:00:00Z");
    const Catalogue merged = sharing::MergeCatalogues({Catalogue{{onA}}, Catalogue{{onB}}});
    ASSERT_EQ(merged.entries.size(), 2u);
    for (const CatalogueEntry& entry : merged.entries) {
        if (entry.id == "1")
            EXPECT_EQ(entry.saveFolder, "Ranked");
        else
            EXPECT_EQ(entry.saveFolder, "Tourney") << entry.name;
    }
}

} // namespace

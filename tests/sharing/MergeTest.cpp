/*
 * Checks how catalogues written on several machines are merged into one, and how a catalogue is
 * written as text and read back. Helpers build entries with version counts per machine, and the
 * merge results are compared either as a sorted list of names or as formatted text. Comparing the
 * text is what shows that read order does not matter and that merging an old copy again changes
 * nothing. The later tests feed the parser damaged text and names that are paths, which it must
 * refuse.
 */
#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "sharing/Catalogue.h"
#include "sharing/CatalogueMerge.h"
#include "sharing/SavedStates.h"

namespace {

using sharing::Catalogue;
using sharing::CatalogueEntry;

// An entry as a machine wrote it: `versions` as "A2 B1" (machine letter, count).
CatalogueEntry Entry(std::string id, std::string name, std::string by, std::string at, std::string versions,
                     bool deleted = false) {
    CatalogueEntry entry;
    entry.id = std::move(id);
    entry.name = std::move(name);
    // The folder starts out equal to the name, which is the pairing ExpectFoldersNamed looks for
    // after a merge.
    entry.saveFolder = entry.name;
    // Each entry gets the same source, so two entries differ only in what the row passes in. Tests
    // that need differing sources overwrite it.
    entry.source.kind = sharing::PortableSource::Kind::Preset;
    entry.source.presetId = 1017;
    entry.isDirectory = false;
    entry.singleFileName = "TeamSpeak.Conf";
    entry.changedBy = std::move(by);
    entry.changedAt = std::move(at);
    // Three characters per machine: letter, digit, blank. "A2 B1" gives A=2 at i=0 and B=1 at i=3,
    // and an empty string gives no versions. A count above 9 or a longer machine name does not fit
    // this notation.
    for (std::size_t i = 0; i + 1 < versions.size(); i += 3)
        entry.versions[std::string(1, versions[i])] = static_cast<std::uint64_t>(versions[i + 1] - '0');
    entry.deleted = deleted;
    return entry;
}

// "name" for a live entry, "-name" for a tombstone, sorted, so a table can say what is left.
std::vector<std::string> Names(const Catalogue& catalogue) {
    std::vector<std::string> names;
    for (const CatalogueEntry& entry : catalogue.entries)
        names.push_back((entry.deleted ? "-" : "") + entry.name);
    // The order is by byte: "-" sorts before letters and capitals before small letters, so "Comp"
    // precedes "comp (from B)". Expected lists must be written in that order.
    std::sort(names.begin(), names.end());
    return names;
}

// The same entry with a BACKUP recorded on its machine.
CatalogueEntry Backup(CatalogueEntry entry) {
    // The state takes its machine and time from the entry, so those must be set first. The version
    // counts are not raised here; the row's own version text already has to include the BACKUP.
    sharing::SavedState state;
    state.machine = entry.changedBy;
    state.at = entry.changedAt;
    state.entryId = entry.id;
    sharing::SetSavedStateKey(entry, state);
    return entry;
}

// Every live entry's save folder has its name: BACKUP and RESTORE expect the name at its end.
void ExpectFoldersNamed(const Catalogue& catalogue, const char* what) {
    // Tombstones are skipped, since a deleted entry may have no save folder at all.
    for (const CatalogueEntry& entry : catalogue.entries)
        if (!entry.deleted) {
            EXPECT_EQ(entry.saveFolder, entry.name) << what;
        }
}

// The three times ascend, and as fixed-width text they also sort in that order.
constexpr const char* T1 = "2026-12-15T10:00:00Z";
constexpr const char* T2 = "2026-12-15T11:00:00Z";
constexpr const char* T3 = "2026-12-15T12:00:00Z";

// Versions decide before times do. "A1 B1" has seen "A1" because no count in it is lower, so it
// replaces it even with an earlier time. "A2" against "A1 B1" is a crossing: A is higher on one
// side and B on the other, so neither has seen the other and both changes have to be weighed.
TEST(Merge, EntryByEntry) {
    struct Case {
        const char* what;
        std::vector<CatalogueEntry> mine, theirs;
        std::vector<std::string> names;
    } const cases[] = {
        {"an entry only one side has is kept", {Entry("1", "Comp", "A", T1, "A1")}, {}, {"Comp"}},
        {"two new entries from two machines", {Entry("1", "Comp", "A", T1, "A1")}, {Entry("2", "Casual", "B", T2, "B1")},
         {"Casual", "Comp"}},
        {"a rename that has seen the old name wins", {Entry("1", "Comp", "A", T1, "A1")},
         {Entry("1", "Ranked", "A", T2, "A2")}, {"Ranked"}},
        {"the newer version wins even when it is the older time", {Entry("1", "Old", "A", T3, "A1")},
         {Entry("1", "New", "B", T2, "A1 B1")}, {"New"}},
        {"renamed on both since they last agreed: both kept, each under the name of its own save folder",
         {Entry("1", "Ranked", "A", T2, "A2")}, {Entry("1", "Tourney", "B", T3, "A1 B1")},
         {"Ranked", "Tourney"}},
        {"renamed on both to one name: told apart, the later from its machine",
         {Entry("1", "Ranked", "A", T2, "A2")}, {Entry("1", "ranked", "B", T3, "A1 B1")},
         {"Ranked", "ranked (from B)"}},
        {"renamed on one, backed up on the other: both kept, each with its own save folder",
         {Entry("1", "Ranked", "A", T2, "A2")}, {Backup(Entry("1", "Comp", "B", T3, "A1 B1"))},
         {"Comp", "Ranked"}},
        {"deleted on one, backed up on the other: the BACKUP is kept",
         {Entry("1", "Comp", "A", T2, "A2", true)}, {Backup(Entry("1", "Comp", "B", T3, "A1 B1"))}, {"Comp"}},
        {"the same change recorded on both sides is one entry", {Entry("1", "Same", "A", T2, "A2")},
         {Entry("1", "Same", "B", T3, "A1 B1")}, {"Same"}},
        {"a deletion that has seen the last change travels", {Entry("1", "Comp", "A", T1, "A1")},
         {Entry("1", "Comp", "B", T2, "A1 B1", true)}, {"-Comp"}},
        {"a deletion is not undone by the missing entry of an older catalogue", {Entry("1", "Comp", "B", T2, "A1 B1", true)},
         {}, {"-Comp"}},
        {"deleted on one side, changed on the other: the change is kept",
         {Entry("1", "Comp", "A", T1, "A1 B1", true)}, {Entry("1", "Renamed", "C", T2, "A1 C1")}, {"Renamed"}},
        {"the same name made on two machines at once: told apart", {Entry("1", "Comp", "A", T1, "A1")},
         {Entry("2", "comp", "B", T2, "B1")}, {"Comp", "comp (from B)"}},
        {"a name freed by a deletion can be taken", {Entry("1", "Comp", "A", T1, "A1", true)},
         {Entry("2", "Comp", "B", T2, "B1")}, {"-Comp", "Comp"}},
    };
    for (const Case& c : cases) {
        const Catalogue mine{c.mine}, theirs{c.theirs};
        // For the row that renames to "Ranked" and "ranked", the versions cross and the names
        // differ only in case. The earlier change at T2 keeps its name, and the one at T3 becomes
        // "ranked (from B)".
        EXPECT_EQ(Names(sharing::MergeCatalogues({mine, theirs})), c.names) << c.what;
        ExpectFoldersNamed(sharing::MergeCatalogues({mine, theirs}), c.what);
        // Every machine merges the same copies to the same catalogue, whichever it read first.
        EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({mine, theirs})),
                  sharing::FormatCatalogue(sharing::MergeCatalogues({theirs, mine})))
            << c.what;
    }
}

TEST(Merge, BothKeptCarriesEverythingOfBothAndSettles) {
    // A2 against A1 B1 is a crossing, and the names differ, so the merge has to keep two entries.
    CatalogueEntry a = Entry("1", "Ranked", "A", T2, "A2");
    CatalogueEntry b = Entry("1", "Tourney", "B", T3, "A1 B1");
    // The source differs from the one Entry sets, so the check below can tell that the split entry
    // carries its own source and not the kept entry's.
    b.source = sharing::PortableSource{sharing::PortableSource::Kind::Known, 0, sharing::KnownFolder::Documents, "x"};
    const Catalogue merged = sharing::MergeCatalogues({Catalogue{{a}}, Catalogue{{b}}});
    ASSERT_EQ(merged.entries.size(), 2u);
    const CatalogueEntry* kept = nullptr;
    const CatalogueEntry* split = nullptr;
    // One entry keeps the shared id "1" and the other must have been given a new id. Had both kept
    // "1", split would stay null and the assertion below would stop the test before it is read.
    // The pointers lead into merged, which must not change while they are used.
    for (const CatalogueEntry& entry : merged.entries)
        (entry.id == "1" ? kept : split) = &entry;
    ASSERT_TRUE(kept && split);
    // The kept entry is the earlier change, made at T2; the later one at T3 is split off.
    EXPECT_EQ(kept->name, "Ranked");
    // The kept entry has seen both sides, so neither old copy comes back as a change.
    EXPECT_TRUE(sharing::HasSeen(*kept, a));
    EXPECT_TRUE(sharing::HasSeen(*kept, b));
    EXPECT_EQ(split->name, "Tourney");   // the name its machine gave it and its save folder
    EXPECT_EQ(split->saveFolder, split->name);
    EXPECT_EQ(split->source, b.source);
    EXPECT_NE(split->saveFolder, kept->saveFolder);   // its own save folder, not inside the other's
    // Merging the result with either old copy again changes nothing.
    for (const CatalogueEntry& old : {a, b})
        EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({merged, Catalogue{{old}}})),
                  sharing::FormatCatalogue(merged));
}

TEST(Merge, ThreeCopiesInAnyOrder) {
    // The rename at A2 has seen A1, while the copy with the added entry still holds the old A1
    // version of entry 1. The result must therefore be "Ranked" plus "Casual", with no trace of
    // "Comp".
    const Catalogue base{{Entry("1", "Comp", "A", T1, "A1")}};
    const Catalogue renamed{{Entry("1", "Ranked", "A", T2, "A2")}};
    const Catalogue added{{Entry("1", "Comp", "A", T1, "A1"), Entry("2", "Casual", "B", T3, "B1")}};
    const std::string expected = sharing::FormatCatalogue(sharing::MergeCatalogues({base, renamed, added}));
    EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({added, base, renamed})), expected);
    EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({renamed, added, base})), expected);
    EXPECT_EQ(Names(sharing::MergeCatalogues({base, renamed, added})), (std::vector<std::string>{"Casual", "Ranked"}));
}

// In the first three rows the machines agreed on A1 B1 C1 and then each raised its own count, so
// every pair of versions crosses. Two BACKUPs under the same unchanged name end as one "Comp", not
// two. In the last row the ids differ and only the names clash, and characters such as ":" and "?"
// are dropped from the machine name in the added suffix.
TEST(Merge, ThreeMachinesCrossingKeepEveryVersionInItsOwnFolder) {
    struct Case {
        const char* what;
        CatalogueEntry a, b, c;
        std::vector<std::string> names;
    } const cases[] = {
        {"renamed on two, backed up on the third", Entry("1", "Ranked", "A", T1, "A2 B1 C1"),
         Entry("1", "Tourney", "B", T2, "A1 B2 C1"), Backup(Entry("1", "Comp", "C", T3, "A1 B1 C2")),
         {"Comp", "Ranked", "Tourney"}},
        {"renamed on one, backed up on two at once", Entry("1", "Ranked", "A", T1, "A2 B1 C1"),
         Backup(Entry("1", "Comp", "B", T2, "A1 B2 C1")), Backup(Entry("1", "Comp", "C", T3, "A1 B1 C2")),
         {"Comp", "Ranked"}},
        {"deleted on one, backed up on one, renamed on one", Entry("1", "Comp", "A", T1, "A2 B1 C1", true),
         Backup(Entry("1", "Comp", "B", T2, "A1 B2 C1")), Entry("1", "Ranked", "C", T3, "A1 B1 C2"),
         {"Comp", "Ranked"}},
        {"the same new name on three machines", Entry("1", "Main", "A", T1, "A1"), Entry("2", "Main", "Deck: OLED", T2, "B1"),
         Entry("3", "main", "C?", T3, "C1"), {"Main", "Main (from Deck OLED)", "main (from C)"}},
    };
    for (const Case& c : cases) {
        const Catalogue a{{c.a}}, b{{c.b}}, third{{c.c}};
        const Catalogue merged = sharing::MergeCatalogues({a, b, third});
        EXPECT_EQ(Names(merged), c.names) << c.what;
        ExpectFoldersNamed(merged, c.what);
        // Together with the merge above, these give three different read orders of the same three
        // copies.
        for (const auto& order : {std::vector<Catalogue>{third, b, a}, std::vector<Catalogue>{b, third, a}})
            EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues(order)), sharing::FormatCatalogue(merged))
                << c.what;
        // Machines merge what they have when they have it: two copies first, the third later, in
        // any order, still list every version.
        const auto listsEvery = [&](const Catalogue& merged) {
            // Only the presence of the expected names is asked for, so a staged merge may list
            // more entries than the merge of all three at once.
            const std::vector<std::string> names = Names(merged);
            ExpectFoldersNamed(merged, c.what);
            return std::all_of(c.names.begin(), c.names.end(), [&](const std::string& name) {
                return std::find(names.begin(), names.end(), name) != names.end();
            });
        };
        // Each pair of machines meets first once, and the remaining copy z arrives afterwards.
        for (const auto& [x, y, z] : {std::tuple{a, b, third}, std::tuple{a, third, b}, std::tuple{b, third, a}}) {
            const Catalogue two = sharing::MergeCatalogues({x, y});
            EXPECT_TRUE(listsEvery(sharing::MergeCatalogues({two, z}))) << c.what;
            // Copy x is read again although two already contains it, as happens when an old copy
            // is still lying about.
            EXPECT_TRUE(listsEvery(sharing::MergeCatalogues({z, two, x}))) << c.what;
            // Here two partial merges that share x are joined, so neither input is a plain machine
            // copy.
            EXPECT_TRUE(listsEvery(sharing::MergeCatalogues({sharing::MergeCatalogues({z, x}), two}))) << c.what;
        }
        // Merged again with any old copy, nothing changes.
        for (const Catalogue& old : {a, b, third})
            EXPECT_EQ(sharing::FormatCatalogue(sharing::MergeCatalogues({merged, old})), sharing::FormatCatalogue(merged))
                << c.what;
    }
}

TEST(Catalogue, TextRoundTrip) {
    Catalogue catalogue;
    // The name has a letter outside ASCII, and the versions name two machines, so both must
    // survive the text.
    catalogue.entries.push_back(Entry("1", "Comp étoile", "Deck", T1, "A1 B2"));
    catalogue.entries.push_back(Entry("2", "Gone", "PC", T2, "A3", true));
    CatalogueEntry folder = Entry("3", "Folder", "PC", T3, "A1");
    folder.isDirectory = true;
    // A folder entry has no single file, so the text must also carry an entry with that field
    // empty.
    folder.singleFileName.clear();
    folder.source = sharing::PortableSource{};
    catalogue.entries.push_back(folder);
    const std::string text = sharing::FormatCatalogue(catalogue);
    const auto parsed = sharing::ParseCatalogue(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(sharing::FormatCatalogue(*parsed), text);
    ASSERT_EQ(parsed->entries.size(), 3u);
    // Equal text alone would also hold if a field were left out on both passes, so a few values
    // are read directly. The indexes rely on the parser keeping the order of the entries.
    EXPECT_EQ(parsed->entries[0].versions.at("B"), 2u);
    EXPECT_TRUE(parsed->entries[1].deleted);
    EXPECT_TRUE(parsed->entries[2].isDirectory);
    // CR LF line ends, as an editor on Windows may leave them, read the same.
    std::string crlf;
    // Only the line ends are changed, each "\n" becoming "\r\n", so any difference in the result
    // comes from them.
    for (char ch : text)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    ASSERT_TRUE(sharing::ParseCatalogue(crlf));
    // Formatting again gives plain "\n" line ends, so the two texts can be compared byte for byte.
    EXPECT_EQ(sharing::FormatCatalogue(*sharing::ParseCatalogue(crlf)), text);
}

TEST(Catalogue, NotACatalogue) {
    // Refused in turn: empty text, a wrong first line, a key before any section, an unknown source
    // kind, a version that is no number, and a section without keys.
    for (const char* text : {"", "hello\n", "Brindlecast catalogue 1\nname=x\n",
                             "Brindlecast catalogue 1\n[1]\nname=x\nsource=nowhere 1\n",
                             "Brindlecast catalogue 1\n[1]\nname=x\nversion.A=many\n", "Brindlecast catalogue 1\n[1]\n"})
        EXPECT_FALSE(sharing::ParseCatalogue(text)) << text;
    // The first line alone is a valid catalogue with no entries, unlike empty text.
    EXPECT_TRUE(sharing::ParseCatalogue("Brindlecast catalogue 1\n"));
}

TEST(Catalogue, NamesThatArePathsAreNotTaken) {
    // What other machines wrote may not lead outside the shared folder or the live folder.
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(CatalogueEntry&);
    };
    const Case cases[] = {
        {"save folder up", [](CatalogueEntry& e) { e.saveFolder = "../x"; }},
        {"save folder in a folder", [](CatalogueEntry& e) { e.saveFolder = "a/b"; }},
        {"save folder with a backslash", [](CatalogueEntry& e) { e.saveFolder = "a\\b"; }},
        {"save folder the shared folder itself", [](CatalogueEntry& e) { e.saveFolder = ""; }},
        {"save folder the one above", [](CatalogueEntry& e) { e.saveFolder = ".."; }},
        {"name a path", [](CatalogueEntry& e) { e.name = "../../Comp"; }},
        {"name with a control character", [](CatalogueEntry& e) { e.name = "Co\x01mp"; }},
        {"file up", [](CatalogueEntry& e) { e.singleFileName = "../../.bashrc"; }},
        {"file in a folder", [](CatalogueEntry& e) { e.singleFileName = "sub/TeamSpeak.Conf"; }},
        {"tombstone's save folder up", [](CatalogueEntry& e) { e.deleted = true; e.saveFolder = "../x"; }},
    };
    for (const Case& c : cases) {
        // Each row starts from a valid entry and spoils it in one respect, so a refusal can be put
        // down to that change.
        CatalogueEntry entry = Entry("1", "Comp", "A", T1, "A1");
        c.change(entry);
        EXPECT_FALSE(sharing::ParseCatalogue(sharing::FormatCatalogue(Catalogue{{entry}}))) << c.what;
    }
    // A tombstone needs no save folder; names with dots and spaces are names.
    CatalogueEntry gone = Entry("1", "Comp", "A", T1, "A1", true);
    gone.saveFolder.clear();
    // A name may begin with two dots, contain dots and end in a blank; it is being exactly ".." or
    // holding a separator that makes a path.
    const CatalogueEntry dotted = Entry("2", "..Comp. v1.2 ", "A", T1, "A1");
    EXPECT_TRUE(sharing::ParseCatalogue(sharing::FormatCatalogue(Catalogue{{gone, dotted}})));
}

TEST(Merge, AMachineNameThatIsAPathDoesNotMakeOneOfTheKeptCopy) {
    const CatalogueEntry a = Entry("1", "Comp", "A", T2, "A2");
    // Changed on both in one save folder: the later gets a folder of its own, named from its machine.
    CatalogueEntry b = Entry("1", "Comp", "../../evil\\x", T3, "A1 B1");
    // The differing source keeps the two crossing changes apart. With the same name and source
    // they would count as one change recorded twice and merge into a single entry.
    b.source = sharing::PortableSource{sharing::PortableSource::Kind::Known, 0, sharing::KnownFolder::Documents, "x"};
    const Catalogue merged = sharing::MergeCatalogues({Catalogue{{a}}, Catalogue{{b}}});
    // The separators are dropped and the dots stay: "../../evil\x" becomes "....evilx", which is
    // one folder name and leads nowhere else.
    EXPECT_EQ(Names(merged), (std::vector<std::string>{"Comp", "Comp (from ....evilx)"}));
    ExpectFoldersNamed(merged, "a machine name that is a path");
    EXPECT_TRUE(sharing::ParseCatalogue(sharing::FormatCatalogue(merged)));
}

TEST(Catalogue, MarkChangedCountsPerMachine) {
    CatalogueEntry entry = Entry("1", "Comp", "A", T1, "A1");
    // Machine B has no count yet, so the first change sets it to 1 and the second to 2, while A
    // stays at 1.
    sharing::MarkChanged(entry, "B", "B", T2);
    sharing::MarkChanged(entry, "B", "B", T3);
    EXPECT_EQ(entry.versions.at("A"), 1u);
    EXPECT_EQ(entry.versions.at("B"), 2u);
    EXPECT_EQ(entry.changedBy, "B");
    EXPECT_EQ(entry.changedAt, T3);
    // Twenty characters is the length of a time such as "2026-12-15T10:00:00Z".
    EXPECT_EQ(sharing::CurrentTimeText().size(), 20u);
    // Line ends, "=" and brackets shape the catalogue's text, so they may not remain in a machine
    // name; the outer blanks go as well.
    EXPECT_EQ(sharing::CleanMachineName(" Deck\n=[x] "), "Deckx");
}

} // namespace

// ". . ." always opens the picker, even for a configuration whose source and file name together
// are too long for a path field (a hand-edited file), so that a shorter source can be chosen.
#include <filesystem>

#include "picker/SelectDirFileDlg.h"
#include "tests/support/PickerExpectation.h"
#include "tests/window/WindowFixture.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::WriteFile;

TEST_F(WindowTest, ChooseSourceOpensWhereTheSourceFitsEvenWhenItIsTooLong) {
    const std::string folder = Path("games") + "/" + std::string(150, 'd');
    const std::string longName = std::string(150, 'f') + ".cfg";
    WriteFile(fs::path(folder) / longName, "long");
    WriteFile(fs::path(folder) / "player.cfg", "short");
    const std::string nameOnly(rules::kMaxPathBytes, 'n');
    Open(IniText({{"Long", folder, Path("keep"), false, longName},
                  {"Nameless", "", Path("keep2"), false, nameOnly}}));
    CProgramElement* record = Record("Long");
    ASSERT_EQ(record->GetSingleFileName(), longName);
    ASSERT_FALSE(rules::FitsPathField(rules::SourceDisplayText(*record)));

    Select("Long");
    // IMPORT still refuses such a configuration before opening the picker.
    wxTEST_DIALOG(Click(IDC_IMPORT), ExpectMessage(rules::kPathTooLongMessage));
    // ". . ." starts at the source folder, where a file of a shorter name can be chosen.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE),
                  wxExpectModal<CSELECTDIRFILEDLG>::Accept(folder + "/player.cfg", false).StartingAt(folder));
    EXPECT_EQ(record->GetRestorePath(), folder);
    EXPECT_EQ(record->GetSingleFileName(), "player.cfg");
    EXPECT_EQ(SourceText(), folder + "/player.cfg");
    // Now that it fits, the picker starts at the file itself again.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE),
                  wxExpectModal<CSELECTDIRFILEDLG>::Cancel().StartingAt(folder + "/player.cfg"));

    // No source folder at all, only a file name that fills its field: the picker's own start.
    Select("Nameless");
    ASSERT_EQ(Record("Nameless")->GetSingleFileName(), nameOnly);
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), wxExpectModal<CSELECTDIRFILEDLG>::Cancel().StartingAt("/"));
    EXPECT_EQ(Record("Nameless")->GetSingleFileName(), nameOnly);
}

/*
 * Handles the main window's shortcut, help, donation, banner and about buttons. The shortcut, help
 * and donation handlers read the current directory at each click, so they depend on it being the
 * program's folder. Help and donation each have a step that must succeed before anything is
 * opened.
 */
#include "window/BrindlecastDlg.h"

#include "commands/CommandLine.h"
#include "commands/RunCommand.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "ui/Opener.h"
#include "shell/AboutDlg.h"
#include "shell/DonationPage.h"
#include "shell/HelpFile.h"
#include "shell/ShellSettings.h"
#include "shell/ShortcutInstaller.h"

namespace {

// A file of the program's folder, which is the current directory (read at each click, as the
// bare file names of these buttons always meant).
std::string InCurrentDirectory(const std::string& name) {
    const std::string folder = platform::CurrentDirectory();
    // With no known folder the bare name is returned, which still resolves against the current
    // directory.
    return folder.empty() ? name : platform::JoinPath(folder, name, platform::HostPathStyle());
}

} // namespace

void CBrindlecastDlg::OnInstallShortcuts(wxCommandEvent&) {
    InstallShortcuts(platform::CurrentDirectory(), CommandMessages());
}

void CBrindlecastDlg::OnHelp(wxCommandEvent&) {
    // A non-zero result stops here, so the help file is not opened.
    if (RunCommand(ProtectHelpFileCommand(), kProtectHelpStep, CommandMessages()) != 0)
        return;
    OpenWithDefaultApplication(FindHelpFile(platform::CurrentDirectory()));
}

void CBrindlecastDlg::OnDonate(wxCommandEvent&) {
    const std::string page = InCurrentDirectory(kDonationPageFile);
    // The page is written anew at each click, before it is opened.
    if (!WriteDonationPage(page)) {
        ShowMessage("The donation page " + page + " could not be written.");
        return;
    }
    OpenWithDefaultApplication(page);
}

void CBrindlecastDlg::OnBanner(wxCommandEvent&) {
    OpenWithDefaultApplication(shell_settings::kMakersAddress);
}

void CBrindlecastDlg::OnAbout(wxCommandEvent&) {
    CAboutDlg about(this);
    about.ShowModal();
}

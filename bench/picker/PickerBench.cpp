// Times the picker on a large folder: 100,000 files and 1,000 sub-folders.
//   open    from constructing the dialog, with one of that folder's files as the starting path,
//           until it is shown, painted and idle (the folder is listed, sorted and filled on the way);
//   expand  expanding that folder's node for the first time in a dialog opened on its parent,
//           until the tree is painted and idle.
//   first screen  the same two, until the window has been shown and its invalid parts repainted
//           (Update), before the idle work that follows: what the user sees first.
// Each is run three times on a fresh dialog; the median is reported. The peak is the process's
// resident high-water mark. The reference is `ls -1` on the same folder, the least a tool that
// shows the folder in order has to do (read every name and sort them), timed in the same run.
// Run under xvfb-run when there is no desktop.
//
//   picker_bench [work folder]   default: a new folder under $TMPDIR or /tmp, removed afterwards
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/BenchFigures.h"
#include "picker/SelectDirFileDlg.h"
#include "ui/ToolkitStart.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::PeakMegabytes;
using bench::Seconds;

constexpr int kFiles = 100000;
constexpr int kFolders = 1000;
constexpr int kRuns = 3;

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Names in mixed case and in no particular order, as a real folder has them.
void BuildFolder(const fs::path& big) {
    fs::create_directories(big);
    std::vector<int> order(kFiles);
    for (int i = 0; i < kFiles; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(20240601));
    char name[64];
    for (int i : order) {
        std::snprintf(name, sizeof name, "%s_%06d.cfg", (i % 3 == 0) ? "Config" : "config", i);
        std::ofstream(big / name);
    }
    for (int i = 0; i < kFolders; ++i) {
        std::snprintf(name, sizeof name, "%s %04d", (i % 2) ? "Folder" : "folder", i);
        fs::create_directory(big / name);
    }
}

wxTreeItemId FindChild(CFileTreeCtrl& tree, const wxTreeItemId& parent, const std::string& path) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie))
        if (tree.PathOfItem(child) == path)
            return child;
    return wxTreeItemId();
}

} // namespace

int main(int argc, char** argv) {
    fs::path work;
    bool removeWork = false;
    if (argc > 1) {
        work = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        work = fs::path(tmp && *tmp ? tmp : "/tmp") /
               ("picker-bench-" + std::to_string(std::random_device()()));
        removeWork = true;
    }
    const fs::path big = work / "big";
    const std::string bigPath = big.string();
    const std::string startFile = (big / "config_050000.cfg").string();

    // A home of its own: the desktop and documents folders are the (small) work folder.
    fs::create_directories(work / "config");
    setenv("HOME", work.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);

    if (!fs::exists(startFile)) {
        std::printf("creating %d files and %d folders in %s\n", kFiles, kFolders, bigPath.c_str());
        std::fflush(stdout);
        BuildFolder(big);
    }

    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;  // the work folder is ours, not a wx option
    if (!StartToolkit(wxArgc, argv)) {
        std::fprintf(stderr, "cannot start wx (is there a display? try xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxLog::EnableLogging(false);

    std::vector<double> openTimes, expandTimes, openScreenTimes, expandScreenTimes;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        auto* dialog = new CSELECTDIRFILEDLG();
        dialog->m_Path = startFile;
        dialog->Show();
        dialog->Update();
        openScreenTimes.push_back(Seconds(start));
        Pump();
        openTimes.push_back(Seconds(start));
        const std::string selected = dialog->m_Tree->PathOfItem(dialog->m_Tree->GetSelection());
        if (selected != startFile) {
            std::fprintf(stderr, "the starting file was not selected (got \"%s\")\n", selected.c_str());
            return 1;
        }
        const size_t shown = dialog->m_Tree->GetChildrenCount(
            dialog->m_Tree->GetItemParent(dialog->m_Tree->GetSelection()), false);
        dialog->Destroy();
        Pump();

        dialog = new CSELECTDIRFILEDLG();
        dialog->m_Path = work.string();
        dialog->Show();
        Pump();
        CFileTreeCtrl& tree = *dialog->m_Tree;
        const wxTreeItemId node = FindChild(tree, tree.GetSelection(), bigPath);
        if (!node.IsOk()) {
            std::fprintf(stderr, "the folder's node was not found\n");
            return 1;
        }
        start = Clock::now();
        tree.Expand(node);
        tree.Update();
        expandScreenTimes.push_back(Seconds(start));
        Pump();
        expandTimes.push_back(Seconds(start));
        const size_t expanded = tree.GetChildrenCount(node, false);
        dialog->Destroy();
        Pump();

        std::printf("run %d: open %.3f s (first screen %.3f s, %zu nodes), expand %.3f s (first screen %.3f s, "
                    "%zu nodes)\n",
                    run + 1, openTimes.back(), openScreenTimes.back(), shown, expandTimes.back(),
                    expandScreenTimes.back(), expanded);
        std::fflush(stdout);
    }
    wxEntryCleanup();

    std::vector<double> listTimes;
    const std::string list = "ls -1 -- '" + bigPath + "' > /dev/null";
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        if (std::system(list.c_str()) != 0) {
            std::fprintf(stderr, "%s failed\n", list.c_str());
            return 1;
        }
        listTimes.push_back(Seconds(start));
    }
    const double reference = Median(listTimes);
    const double peak = PeakMegabytes();
    if (removeWork)
        fs::remove_all(work);
    std::printf("reference ls -1 on the folder: %.3f s; open %.1fx, expand %.1fx of it\n", reference,
                Median(openScreenTimes) / reference, Median(expandScreenTimes) / reference);
    std::printf("picker %d files, first screen: open %.3f s, expand %.3f s\n", kFiles, Median(openScreenTimes),
                Median(expandScreenTimes));
    std::printf("picker %d files: open %.3f s, expand %.3f s, %.0f MB\n", kFiles, Median(openTimes),
                Median(expandTimes), peak);
    return 0;
}

#include "resources/Opener.h"

#include <wx/utils.h>

#include "resources/DialogTemplate.h"

namespace {
std::function<void(const std::string&)>& ReplacedOpener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}
} // namespace

void OpenWithDefaultApplication(const std::string& target) {
    if (ReplacedOpener()) {
        ReplacedOpener()(target);
        return;
    }
    const wxString text = FromBytes(target);
    // Web addresses go to the browser, everything else to the viewer of its file type; the
    // outcome is the desktop's to show, as the program never looks at it.
    if (text.StartsWith("http://") || text.StartsWith("https://"))
        wxLaunchDefaultBrowser(text);
    else
        wxLaunchDefaultApplication(text);
}

void SetOpenerForTesting(std::function<void(const std::string&)> opener) {
    ReplacedOpener() = std::move(opener);
}

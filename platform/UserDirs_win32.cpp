/*
 * Answers from the known folders of Windows; only the documents folder falls back to the home
 * folder when the lookup is empty.
 */
#include "platform/UserDirs.h"

#include "platform/FileSystem.h"
#include "platform/KnownFolders_win32.h"

namespace platform {

std::string DesktopDirectory() {
    return KnownFolderPath(FOLDERID_Desktop);
}

std::string DocumentsDirectory() {
    std::string documents = KnownFolderPath(FOLDERID_Documents);
    return documents.empty() ? HomeDirectory() : documents;
}

} // namespace platform

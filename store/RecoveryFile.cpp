/*
 * Keeps a copy of unsaved configurations on disk beside the configuration file, rewriting it when
 * the text changes and removing it once nothing is unsaved.
 */
#include "store/RecoveryFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"

std::string RecoveryPathFor(const std::string& iniPath) {
    // A backslash separates folders only under a path style that ignores case; elsewhere it can be
    // part of a file name.
    const std::size_t cut = iniPath.find_last_of(platform::HostPathStyle().ignoreCase ? "\\/" : "/");
    return cut == std::string::npos ? std::string(kRecoveryFileName)
                                    : iniPath.substr(0, cut + 1) + kRecoveryFileName;
}

bool KeepRecoveryFile(const std::string& recoveryPath, const std::string& content, const std::string& savedContent,
                      std::string& written) {
    if (content == savedContent) {
        written.clear();
        return RemoveRecoveryFile(recoveryPath);
    }
    // Equal text is not enough: a file deleted from outside must be written again.
    if (content == written && platform::PathExists(recoveryPath))
        return true;
    if (platform::WriteFileAtomically(recoveryPath, content) != platform::AtomicWriteResult::Written)
        return false;
    written = content;
    return true;
}

bool RemoveRecoveryFile(const std::string& recoveryPath) {
    platform::RemoveFile(recoveryPath);
    return !platform::PathExists(recoveryPath);
}

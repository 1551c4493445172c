#pragma once
// Names every system can hold. A shared configuration's files, its save folder and the names the
// merge makes reach machines that may run Windows, where some names a Linux file system takes
// cannot be made at all: device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
// extension), the characters < > : " / \ | ? * and control characters, a trailing dot or blank,
// and two names in one folder that differ only in case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rules {

// Why `name` (one file or folder name) cannot be made on every system, as a phrase
// ("is a device name on Windows"); nothing when it can.
std::optional<std::string> PortableNameProblem(std::string_view name);

// `name` made one every system can hold: the characters Windows refuses and control characters
// removed, trailing dots and blanks dropped, "_" after a device name. A portable name comes back
// as it is; an empty result stands as "_".
std::string MakePortableName(std::string_view name);

// The names of one folder that differ only in case from another there, in groups ("Video.cfg",
// "video.cfg"), each group and the groups in text order. Letters are compared without regard to
// ASCII case.
std::vector<std::vector<std::string>> CaseClashes(const std::vector<std::string>& names);

} // namespace rules

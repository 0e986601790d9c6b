#pragma once
// The tracker's side of the scan road: the scan text of this computer (the
// scan driver with the tracker's options, no log lines), scan files read
// back from disk, and the names taken from a scan text's MACHINE section.
#include <QString>
#include <functional>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "collect/scan_text.h"

namespace localscan {

// Runs every collector and returns the whole scan text; `setPosition`
// gets the progress positions (0 to 70).
ScanText collectLocalScanText(CollectorContext& ctx, ComputerInfo& qvcomputer,
                              const std::function<void(int)>& setPosition);

// True when the text holds at least one line.
bool HasScanText(const QString& name, const ScanText& text);

// True when the text has a "<MACHINE>" line (ASCII case folded), as every
// scan text has: a text without one is no scan text at all.
bool HasMachineSection(const ScanText& text);

// The line `distance` after the first "<MACHINE>" line (ASCII case folded),
// decoded (UTF-8, else Windows-1252), without its first character, cut to
// 100 characters, then trimmed of blanks and control characters. "" when
// there is no such line. Distance 1 is the machine name, 2 the user name.
QString machineLine(const ScanText& text, int distance);

// A scan file's lines as stored (split at CR LF, CR or LF). Throws
// std::runtime_error naming the file when it cannot be opened or read.
ScanText loadScanFile(const QString& path);

// A work group as the computer record takes it: its first 100 characters
// (never half of one), without trailing blanks.
QString workgroupField(const QString& group);

// The work group of this computer: the "workgroup" of the [global] section
// of the Samba configuration (UTF-8, else Windows-1252; CR and NUL bytes
// dropped) as workgroupField gives it; "" when there is none.
QString LocalWorkgroup(const QString& smbConfPath = QStringLiteral("/etc/samba/smb.conf"));

}  // namespace localscan

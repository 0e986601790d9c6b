#pragma once
// Saving the scan file: replaced whole or not at all, and a failure says
// which file, in which folder, and why.
#include <string>
#include <string_view>

// Writes `bytes` as `fileName` in `folder`: to a new file beside it, then
// renamed over it, so a failed save keeps the earlier file. When the folder
// refuses a new file, an existing file that may be written is written in
// place. Throws std::runtime_error naming the file, the folder and the
// system's reason.
void saveScanFile(const std::string& folder, const std::string& fileName, std::string_view bytes);

// The process's current folder ("." when it cannot be named).
std::string currentFolder();

// A computer name as a file name can hold it: "/" and control characters
// become "_", and so does a leading "." (which would hide the file).
std::string fileNameOf(std::string_view computerName);
// A computer name as one log line can hold it: control characters become "_".
std::string logTextOf(std::string_view computerName);

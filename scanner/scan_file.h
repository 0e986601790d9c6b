#pragma once
// Saving the scan file: replaced whole or not at all, and a failure says
// which file, in which folder, and why.
#include <string>
#include <string_view>

// Writes `bytes` as `fileName` in `folder` ("." is the current folder)
// through the whole-file saver (platform/common/whole_file.h). Throws
// plat::FileSaveError naming the file, the folder and the system's reason.
void saveScanFile(const std::string& folder, const std::string& fileName, std::string_view bytes);

// A computer name as a file name can hold it: "/" and control characters
// become "_", and so does a leading "." (which would hide the file).
std::string fileNameOf(std::string_view computerName);
// A computer name as one log line can hold it: control characters become "_".
std::string logTextOf(std::string_view computerName);

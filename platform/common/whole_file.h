#pragma once
// Saving files whole: every file the programs write is either its whole new
// content or untouched, and a failure says which file, in which folder and
// why.
//
// The new content goes to a temporary file beside the target, every write
// and the close checked, the file synced, put in place of the target (the
// earlier file exchanged with it, so that it can come back), and the folder
// synced before success is reported. The temporary file has no name where
// the file system allows it, so a crash leaves nothing; elsewhere its
// hidden name tells which process made it, and the next save of the same
// file removes those of processes that ended. A second writer of the same
// file at once is no failure: the last one wins, whole. A link is followed
// to the file it names, which is saved (made, if the link dangles) in its
// own folder; the link stays. A replaced file keeps its access rights, and
// its owner and group where this process may set them. A folder that
// refuses new files gets the content written into the existing file in
// place, the part that needs new room first, so that a full disk leaves
// the old content as it was.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A file that could not be saved: "Cannot save <what> "<name>" in the folder
// "<folder>": <the system's reason>." The folder is absolute, as the user
// knows it.
class FileSaveError : public std::runtime_error {
 public:
  FileSaveError(const std::string& what, std::string fileName, std::string folder, int error);
  // With a reason of its own ("It is a named pipe, not a file.").
  FileSaveError(const std::string& what, std::string fileName, std::string folder, int error,
                const std::string& reason);
  const std::string& fileName() const { return fileName_; }
  const std::string& folder() const { return folder_; }
  int error() const { return error_; }

 private:
  std::string fileName_;
  std::string folder_;
  int error_;
};

struct SaveOptions {
  // What the file is to the user, for the message: "the scan file".
  std::string what = "the file";
  // Exact access rights for the file. Without them a new file gets 0666
  // less the umask and a replaced file keeps its own.
  std::optional<unsigned> mode;
};

// Several files of one folder saved as one: all of them or none, and a file
// of the same name that was there before keeps its content unless all are
// saved. Each add() writes its file aside at once (so that only one file's
// bytes need be held; written in place, each file's new and old bytes are
// held until commit()); commit() puts them all in place. A set dropped
// without commit() leaves the folder as it was.
class FileSet {
 public:
  explicit FileSet(std::string folder, SaveOptions options = {});
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // `fileName` is a name in the folder, without "/". Throws FileSaveError.
  void add(const std::string& fileName, std::string_view bytes);
  // Throws FileSaveError; the folder then holds what it held before.
  void commit();

 private:
  struct Entry;
  struct Folder;
  [[noreturn]] void fail(std::string fileName, std::string folder, int error, const std::string& reason = {});
  [[noreturn]] void fail(const Entry& e, int error, const std::string& reason = {});
  void openFolder(const std::string& fileName);
  void findTarget(Entry& e);
  void removeStale(const Entry& e);
  void addAside(Entry& e, std::string_view bytes);
  bool keepOwnerAndMode(const Entry& e, int fd);
  bool nameTemporary(Entry& e);
  bool addInPlace(Entry& e, std::string_view bytes, int refusal);
  bool place(Entry& e);
  void commitAside();
  void commitInPlace();
  void discard();

  std::string folder_;
  SaveOptions options_;
  int folderFd_ = -1;
  bool inPlace_ = false;
  bool done_ = false;
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
};

// One file saved whole (a set of one).
void saveWholeFile(const std::string& folder, const std::string& fileName, std::string_view bytes,
                   const SaveOptions& options = {});

// The folder as the user knows it: absolute, a relative one taken from the
// current folder, which is named even after it was removed (never ".").
std::string folderShownAs(const std::string& folder);

}  // namespace plat

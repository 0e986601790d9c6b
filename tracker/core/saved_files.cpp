/*
 * Turns Qt paths into the encoded folder and file name that the plat saving routines take, and
 * passes the bytes on to plat::saveWholeFile or to a plat::FileSet. makeFolderFor makes each
 * missing level of a folder in turn. SavedFileSet keeps the added paths, in order, alongside the
 * set.
 */
#include "tracker/core/saved_files.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

namespace {

std::string folderOf(const QString& path) { return QFile::encodeName(QFileInfo(path).path()).toStdString(); }
std::string nameOf(const QString& path) { return QFile::encodeName(QFileInfo(path).fileName()).toStdString(); }
std::string_view bytesOf(const QByteArray& data) { return {data.constData(), size_t(data.size())}; }

}  // namespace

void saveFileWhole(const QString& path, const QByteArray& bytes, const std::string& what) {
  plat::saveWholeFile(folderOf(path), nameOf(path), bytesOf(bytes), {what, {}});
}

void makeFolderFor(const QString& path, const std::string& what) {
  const std::string folder = folderOf(path);
  // The search starts at 1, so a leading '/' does not give an empty first part. For "/a/b" the
  // parts are "/a", then "/a/b", where npos takes the whole folder.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    struct stat st {};
    int error = 0;
    // A part that exists but is not a folder fails with ENOTDIR. EEXIST from mkdir passes, so a
    // folder made by someone else meanwhile is fine.
    if (::stat(part.c_str(), &st) == 0)
      error = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    else if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      error = errno;
    if (error != 0) throw plat::FileSaveError(what, nameOf(path), plat::folderShownAs(folder), error);
    if (end == std::string::npos) break;
  }
}

SavedFileSet::SavedFileSet(const QString& anyFile, const std::string& what) : set_(folderOf(anyFile), {what, {}}) {}

void SavedFileSet::add(const QString& path, const QByteArray& bytes) {
  set_.add(nameOf(path), bytesOf(bytes));
  files_ << path;
}

QStringList SavedFileSet::commit() {
  set_.commit();
  return files_;
}

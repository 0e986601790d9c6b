#include "tracker/core/saved_files.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::string folderOf(const QString& path) { return QFile::encodeName(QFileInfo(path).path()).toStdString(); }
std::string nameOf(const QString& path) { return QFile::encodeName(QFileInfo(path).fileName()).toStdString(); }
std::string_view bytesOf(const QByteArray& data) { return {data.constData(), size_t(data.size())}; }

}  // namespace

void saveFileWhole(const QString& path, const QByteArray& bytes, const std::string& what) {
  plat::saveWholeFile(folderOf(path), nameOf(path), bytesOf(bytes), {what, {}});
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

#pragma once
// Files the tracker writes (exports, the settings ini, language files),
// saved whole or not at all through platform/common/whole_file.h, by Qt
// paths. A failure, plat::FileSaveError, calls a file `what` ("the
// report") and names its folder and the system's reason.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

#include "platform/common/whole_file.h"

// Saves `bytes` as the file `path`.
void saveFileWhole(const QString& path, const QByteArray& bytes, const std::string& what);

// Makes the folder of the file `path` and the folders above it that are
// missing; one that cannot be made raises plat::FileSaveError for the file
// (its folder and the system's reason).
void makeFolderFor(const QString& path, const std::string& what);

// Files of one folder saved as one: all of them or none, and files of the
// same names keep their content unless all are saved.
class SavedFileSet {
 public:
  // `anyFile` names the folder: any path in it.
  SavedFileSet(const QString& anyFile, const std::string& what);
  void add(const QString& path, const QByteArray& bytes);
  // The paths added, in order, once all are in place.
  QStringList commit();

 private:
  plat::FileSet set_;
  QStringList files_;
};

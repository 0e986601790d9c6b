#pragma once
// The statements of the computer property views, in one table: the views
// run them from here, and a test runs every one against the schema, so a
// statement that breaks fails that test. Every "?" is bound to a number
// (a computer's ID; the group's for the computer list), except the first
// "?" of a drive statement: the unit "MB" put after the capacity.
#include <QString>
#include <QVariantList>
#include <span>

namespace viewsql {

enum class View {
  GroupComputers,
  SoftwareNew, SoftwareGone, SoftwareKept,
  DevicesNew, DevicesGone, DevicesKept,
  NetworkNew, NetworkGone, NetworkKept,
  PrintersNew, PrintersGone, PrintersKept,
  DrivesNew, DrivesGone, DrivesKept,
  General, Processor, Display, User,
  DeleteComputer,
};

struct ViewStatement {
  View view;
  const char* name;  // what a test trace shows
  const char* sql;
  bool megabytes;    // the first "?" is the capacity's unit
};

// Every statement, in the order of View.
std::span<const ViewStatement> viewStatements();

QString sql(View view);

// Whether `view` lists capacities in megabytes (its first "?" is the unit).
bool inMegabytes(View view);

// The values of `view`'s "?" in order, for the computer (or group) `id`.
QVariantList arguments(View view, int id);

// The view `offset` places after `first` (a group's new, removed and kept
// change views follow each other).
View after(View first, int offset);

}  // namespace viewsql

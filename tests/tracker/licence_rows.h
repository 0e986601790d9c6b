#pragma once
// The licence report's rows as read through the report, and as they read
// when every software row is counted (the report's reading before the
// installation counts were kept): the two must agree.
#include <QString>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "collect/scan_text.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/reports/qrsoftlic.h"

namespace qztest {

inline constexpr const char* kCountingEveryRow =
    "select a.software,count(a.software) as totinstalled,0 as liccount from qzcom050 a "
    "where a.software not in (select software from qzsys112) group by a.software "
    "union all select b.software,0 as totinstalled,b.liccount from qzsys110 b order by 1";

// A scan text with its machine name and the given programs.
inline ScanText scanTextWithPrograms(const std::string& name, const std::vector<std::string>& titles) {
  using namespace scantext;
  ScanText t{"20240301 09:00:00"};
  appendTag(t, "MACHINE");
  appendValue(t, name);
  for (int i = 1; i < 13; ++i) appendValue(t, "");
  appendEndTag(t, "MACHINE");
  appendTag(t, "SOFTWARE");
  for (const std::string& title : titles) {
    appendValue(t, title);
    for (int i = 1; i < 9; ++i) appendValue(t, i == 1 ? "1.0" : "");
  }
  appendEndTag(t, "SOFTWARE");
  return t;
}

using LicenceRow = std::tuple<std::string, qint64, qint64>;

inline std::vector<LicenceRow> sortedLicenceRows(const QrDataSet& data) {
  std::vector<LicenceRow> out;
  for (const QrRow& r : data)
    out.emplace_back(r.value(QStringLiteral("software")).toString().toStdString(),
                     r.value(QStringLiteral("totinstalled")).toLongLong(),
                     r.value(QStringLiteral("liccount")).toLongLong());
  std::sort(out.begin(), out.end());
  return out;
}

// The report form opened as the report opens it, and one opened on every
// software row counted.
struct LicenceForms {
  explicit LicenceForms(Tdm& dm) : kept(dm), counted(dm) {
    TxScope scope(dm.QZIBTrans());
    kept.openLicences();
    counted.dataSet = openQuery(dm, QString::fromLatin1(kCountingEveryRow));
    scope.commit();
  }
  TqrslForm1 kept, counted;
};

}  // namespace qztest

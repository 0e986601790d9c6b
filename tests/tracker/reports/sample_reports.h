/*
 * Builds each of the four report forms over its data set and fills that set with rows whose column
 * names and value types follow the query that form runs. make() picks the form class from the
 * Report value and hands the form to fill(), which clears form.dataSet before pushing rows, so a
 * form can be refilled. The helpers machineName, decimal and auditTime derive every value from the
 * row index, so the same row count always gives the same rows. reportName and PrintTo let
 * parameterised tests show a Report by its name.
 */
#pragma once
// The four report forms over made-up rows shaped like their queries' rows
// (the value types the Firebird driver gives: INTEGER int, COUNT qlonglong,
// NUMERIC(18,2) double, or QrDecimal where the listings read it as text,
// TIMESTAMP QDateTime, VARCHAR QString), with the
// values that exports have got wrong: texts that look like numbers, long
// operating-system and host names, figures of a thousand and more.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <ostream>
#include <string>

#include "tracker/reports/qrbaseform.h"
#include "tracker/reports/qrcompossumm.h"
#include "tracker/reports/qrcompprop.h"
#include "tracker/reports/qrcompsumm.h"
#include "tracker/reports/qrsoftlic.h"

namespace qrsample {

enum class Report { Properties, Licences, Summary, OSSummary };

inline const char* reportName(Report r) {
  switch (r) {
    case Report::Properties: return "Properties";
    case Report::Licences: return "Licences";
    case Report::Summary: return "Summary";
    case Report::OSSummary: return "OSSummary";
  }
  // Reached only for a value outside the four enumerators, since each named one returns inside the
  // switch.
  return "";
}

// Parameterised tests print the report by name.
inline void PrintTo(Report r, std::ostream* os) { *os << reportName(r); }

// Row i takes entry i % 4, so rows 1 to 4 take entries 1, 2, 3 and 0; OSSummary finds rows under
// each system only when there are at least four rows.
inline const QStringList kOperatingSystems = {
    QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("Microsoft Windows 10 Enterprise LTSC"),
    QStringLiteral("Microsoft Windows Server 2019 Datacenter"), QStringLiteral("Windows 11 Pro")};

// Row 1 is digits only, and every 17th row gets the long host name. The others are padded to a
// minimum width of three, so 5 gives "PC-005" and 1234 gives "PC-1234".
inline QString machineName(int i) {
  if (i == 1) return QStringLiteral("000123");
  if (i % 17 == 0) return QStringLiteral("accounting-workstation-%1.branch-office.example.org").arg(i);
  return QStringLiteral("PC-%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Each call wraps the given Latin-1 text in a new QrDecimal held by a QVariant.
inline QVariant decimal(const char* text) { return QVariant::fromValue(QrDecimal{QString::fromLatin1(text)}); }

// Rows are 61 seconds apart, so row 60 is one hour and one minute after row 0 and times cross
// minute boundaries.
inline QDateTime auditTime(int i) { return QDateTime(QDate(2024, 3, 2), QTime(8, 5, 0)).addSecs(i * 61); }

// `rows` computers (properties: `rows` installed programs of one computer;
// licences: `rows` titles).
inline void fill(TqrReportForm& form, Report r, int rows) {
  QrDataSet& set = form.dataSet;
  // Clearing first makes fill replace the rows rather than add to them.
  set.clear();
  switch (r) {
    case Report::Summary: {
      const QStringList names = {"MACHINENAME", "OS", "RAMTOT", "PAGTOT", "VIRTOT", "PCOUNT", "IPADDRESS", "LASTAUDIT"};
      for (int i = 1; i <= rows; ++i) {
        const QString os = kOperatingSystems[i % kOperatingSystems.size()];
        // Row 2 has a null OS. The others append a bracketed build of 17763 + i, so row 1 shows "
        // [10.0.17764]".
        const QVariant osText = i == 2 ? QVariant() : QVariant(os + QStringLiteral(" [10.0.%1]").arg(17763 + i));
        set.push_back({names,
                       {machineName(i), osText, 16384 + i, decimal("2048.50"), decimal(i == 3 ? "134217727.99" : "8192.25"), i % 4,
                        i == 4 ? QStringLiteral("12345678901234567890") : QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200),
                        auditTime(i)}});
      }
      break;
    }
    case Report::OSSummary: {
      const QStringList names = {"OS", "MACHINENAME", "RAMTOT", "PAGTOT", "VIRTOT", "PCOUNT", "IPADDRESS", "LASTAUDIT"};
      // Rows come grouped in the list's order of systems, each group holding the rows whose i % 4
      // picks that system, so row 4 comes first. No row here has a null OS or the long IP text.
      for (const QString& os : kOperatingSystems)
        for (int i = 1; i <= rows; ++i)
          if (kOperatingSystems[i % kOperatingSystems.size()] == os)
            set.push_back({names,
                           {os, machineName(i), 16384 + i, decimal("2048.50"), decimal(i == 3 ? "134217727.99" : "8192.25"), i % 4,
                            QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200), auditTime(i)}});
      break;
    }
    case Report::Licences: {
      const QStringList names = {"SOFTWARE", "TOTINSTALLED", "LICCOUNT"};
      for (int i = 1; i <= rows; ++i) {
        // Titles are padded to four digits. Row 1 is digits only and every 11th row takes the long
        // title; no index is both.
        QString title = QStringLiteral("Title %1").arg(i, 4, 10, QLatin1Char('0'));
        if (i == 1) title = QStringLiteral("000123");
        if (i % 11 == 0)
          title = QStringLiteral("Visual C++ 2015-2022 Redistributable (x64) - 14.36.32532 Runtime Components %1").arg(i);
        // The installed count is 7 * i as qlonglong, the COUNT type, and this row buys no
        // licences.
        set.push_back({names, {title, qlonglong(i * 7), 0}});
        // Two purchases of 750 print 1,500.
        if (i % 5 == 0) {
          // Each fifth title then appears three times in a row, the two extra rows adding licences
          // but no installs.
          set.push_back({names, {title, qlonglong(0), 750}});
          set.push_back({names, {title, qlonglong(0), 750}});
        }
      }
      break;
    }
    case Report::Properties: {
      const QStringList names = {"ID",       "MACHINENAME", "OS",       "RAMTOT",   "PCOUNT",   "IPADDRESS", "LASTAUDIT",
                                 "DESC1",    "DESC2",       "DESC3",    "DETTYPE",  "DETDESC",  "ASSETTAG",  "SERIALNO",
                                 "VENDOR",   "PURDATE",     "PURPRICE", "WKGROUP",  "REMARKS"};
      // Every row repeats one computer's columns; only the three descriptions, the detail type and
      // its label change.
      auto row = [&](const QString& d1, const QString& d2, const QString& d3, int type, const char* desc) {
        set.push_back({names,
                       {42, QStringLiteral("accounting-workstation-042.branch-office.example.org"),
                        QStringLiteral("Microsoft Windows Server 2019 Datacenter Evaluation"), 16251, 3,
                        QStringLiteral("10.0.0.2"), auditTime(1), d1, d2, d3, type, QString::fromLatin1(desc),
                        QStringLiteral("000123"), QStringLiteral("12345678901234567890"), QStringLiteral("Vendor Ltd"),
                        QDate(2023, 5, 1), 999.5, QStringLiteral("Accounts"), QStringLiteral("secret")}});
      };
      // Two drive rows of type 0 come before the programs and one peripheral of type 2 after them,
      // so the form gets rows + 3 rows.
      row(QStringLiteral("C:  476837.16 MB"), QStringLiteral("1A2B-3C4D"), QStringLiteral("  "), 0, "Capacity");
      row(QStringLiteral("D:  953674.31 MB"), QStringLiteral("5E6F-7A8B"), QStringLiteral("  "), 0, "Capacity");
      for (int i = 1; i <= rows; ++i)
        row(i == 5 ? QStringLiteral("Visual C++ 2015-2022 Redistributable (x64) - 14.36.32532 with the Additional "
                                    "Runtime and the Minimum Runtime Components")
                   : QStringLiteral("Program %1").arg(i, 3, 10, QLatin1Char('0')),
            i == 1 ? QStringLiteral("0.270") : QStringLiteral("1.%1").arg(i), QStringLiteral("P-%1").arg(i), 1,
            "Software Installed");
      row(QStringLiteral("Barcode Reader"), QStringLiteral("BR-2"), QStringLiteral("B-12"), 2, "Associated Peripherals");
      break;
    }
  }
}

// Returns the form already filled with `rows` rows for its report.
inline std::unique_ptr<TqrReportForm> make(Tdm& dm, Report r, int rows) {
  std::unique_ptr<TqrReportForm> form;
  switch (r) {
    case Report::Properties: form = std::make_unique<Tqrcompprop1>(dm); break;
    case Report::Licences: form = std::make_unique<TqrslForm1>(dm); break;
    case Report::Summary: form = std::make_unique<TqrCompSumm1>(dm); break;
    case Report::OSSummary: form = std::make_unique<TqrCompOSSumm1>(dm); break;
  }
  fill(*form, r, rows);
  return form;
}

}  // namespace qrsample

#pragma once
// Another tracker's attachment to an inventory database, in this process:
// it holds what its transaction takes (a name key, a computer's record, the
// upgrade's reservation of the computer table) until release().
#include <gtest/gtest.h>
#include <ibase.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <string>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/qzmeldm.h"

namespace qztest {

class OtherTracker {
 public:
  explicit OtherTracker(const QString& file) : tx_(QStringLiteral("other tracker")) {
    const QSqlDatabase db = plainConnection(QStringLiteral("other tracker"), file);
    EXPECT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
  }
  ~OtherTracker() {
    release();
    tx_.releaseStatements();
    dropConnection(QStringLiteral("other tracker"));
  }
  OtherTracker(const OtherTracker&) = delete;
  OtherTracker& operator=(const OtherTracker&) = delete;

  // Runs `sql` in its transaction, which stays open.
  void run(const std::string& sql, const QVariantList& args = {}) {
    if (!tx_.active()) tx_.start(SharedTransaction::Kind::Native);
    fbc::Statement st(tx_.attachment(), tx_.native(), sql);
    for (int i = 0; i < args.size(); ++i) st.set(i, args[i]);
    st.execute(tx_.native());
  }
  // The computer table reserved, as an upgrade holds it.
  void reserveComputers() {
    fbc::Handle db = tx_.attachment();
    std::string tpb{char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency), char(isc_tpb_wait)};
    fbc::addDpb(tpb, isc_tpb_lock_write, "QZCOM000");
    tpb += char(isc_tpb_protected);
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(isc_start_transaction(status, &reserved_, 1, &db, static_cast<unsigned short>(tpb.size()), tpb.data()), 0);
  }
  void commit() { tx_.commit(); }
  void release() {
    tx_.rollback();
    ISC_STATUS_ARRAY status{};
    if (reserved_) isc_rollback_transaction(status, &reserved_);
    reserved_ = 0;
  }

 private:
  SharedTransaction tx_;
  isc_tr_handle reserved_ = 0;
};

}  // namespace qztest

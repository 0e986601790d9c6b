/*
 * Keeps every view's SQL in one static table and answers questions about a view by looking up its
 * entry. statement() finds an entry by the enum's integer value, so the entries must stay in
 * View's order; sql, inMegabytes and arguments all go through that lookup. arguments builds the
 * bind list from the statement text itself: for a megabyte view the unit comes first, then every
 * remaining "?" gets the same ID. after steps through View by adding to its integer value, so each
 * group's New, Gone and Kept entries must stay next to each other.
 */
#include "tracker/core/view_statements.h"

#include <array>

namespace viewsql {

namespace {

// Position, not the stored view field, decides which entry a View gets, so a new enumerator needs
// its entry at the same place. Each New statement reads a qzcom table and leaves out rows whose
// compared column also appears in the matching qztmp table for the same id. Gone swaps the two
// tables, and Kept joins them on id and that column. Only the three drive entries carry true: they
// put the bound unit after capacity through a cast to varchar(10).
const std::array kStatements = {
    ViewStatement{View::GroupComputers, "computer list",
                  "select a.id,a.machinename,a.osversion,a.ipaddress,b.username,a.lastaudit  "
                  "from qzcom000 a left outer join qzsys050 b on a.userid=b.userid where "
                  "a.groupid=? order by id ",
                  false},
    ViewStatement{View::SoftwareNew, "software new",
                  "select software,dispver,instsource,productid,instdate,1 as newtype from qzcom050 where id= ? and "
                  "software not in (select software from qztmp050 where id = ?)",
                  false},
    ViewStatement{View::SoftwareGone, "software gone",
                  "select software,dispver,instsource,productid,instdate,1 as newtype from qztmp050 where id= ? and "
                  "software not in (select software from qzcom050 where id = ?)",
                  false},
    ViewStatement{View::SoftwareKept, "software kept",
                  "select a.software,a.dispver,a.instsource,a.productid,a.instdate,1 as newtype from qzcom050 a, "
                  "qztmp050 b where a.id=b.id and a.id= ? and a.software=b.software",
                  false},
    ViewStatement{View::DevicesNew, "devices new",
                  "select devices,devdet from qzcom080 where id= ? and devdet not in (select devdet from qztmp080 "
                  "where id = ?)",
                  false},
    ViewStatement{View::DevicesGone, "devices gone",
                  "select devices,devdet from qztmp080 where id= ? and devdet not in (select devdet from qzcom080 "
                  "where id = ?)",
                  false},
    ViewStatement{View::DevicesKept, "devices kept",
                  "select a.devices,a.devdet from qzcom080 a,qztmp080 b where a.id=? and a.id=b.id and "
                  "a.devdet=b.devdet",
                  false},
    ViewStatement{View::NetworkNew, "network new",
                  "select netwtype,details from qzcom100 where id= ? and details not in (select details from "
                  "qztmp100 where id = ?)",
                  false},
    ViewStatement{View::NetworkGone, "network gone",
                  "select netwtype,details from qztmp100 where id= ? and details not in (select details from "
                  "qzcom100 where id = ?)",
                  false},
    ViewStatement{View::NetworkKept, "network kept",
                  "select a.netwtype,a.details from qzcom100 a, qztmp100 b where a.id=b.id and a.id= ? and "
                  "a.details=b.details",
                  false},
    ViewStatement{View::PrintersNew, "printers new",
                  "select printer,port from qzcom070 where id= ? and printer not in (select printer from qztmp070 "
                  "where id = ?)",
                  false},
    ViewStatement{View::PrintersGone, "printers gone",
                  "select printer,port from qztmp070 where id= ? and printer not in (select printer from qzcom070 "
                  "where id = ?)",
                  false},
    ViewStatement{View::PrintersKept, "printers kept",
                  "select a.printer,a.port from qzcom070 a, qztmp070 b where a.id=b.id and a.id= ? and "
                  "a.printer=b.printer",
                  false},
    ViewStatement{View::DrivesNew, "drives new",
                  "select drivenum,dtype,filesystem,serial,capacity || cast(? as varchar(10)) as capacity from "
                  "qzcom060 where id= ? and drivenum not in (select drivenum from qztmp060 where id = ?)",
                  true},
    ViewStatement{View::DrivesGone, "drives gone",
                  "select drivenum,dtype,filesystem,serial,capacity || cast(? as varchar(10)) as capacity from "
                  "qztmp060 where id= ? and drivenum not in (select drivenum from qzcom060 where id = ?)",
                  true},
    ViewStatement{View::DrivesKept, "drives kept",
                  "select a.drivenum,a.dtype,a.filesystem,a.serial,a.capacity || cast(? as varchar(10)) as capacity "
                  " from qzcom060 a, qztmp060 b where a.id=b.id and a.id= ? and a.drivenum=b.drivenum",
                  true},
    ViewStatement{View::General, "general",
                  "select MACHINENAME,OSNAME,OSVERSION,MAJOR,MINOR,BUILD,PRODUCTID,PRODUCTKEY,REGUSER,"
                  "REGORG,RAMTOT,PAGTOT,VIRTOT,PCOUNT,IPADDRESS,LASTAUDIT,ASSETTAG,SERIALNO, PCBIOSNAME,"
                  "PCBIOSCPYRGT,PCBIOSDATE, PCBIOSEXT,PCMODEL,PCMAN,PCUSER from qzcom000 where id=?",
                  false},
    ViewStatement{View::Processor, "processor",
                  "select VENDOR,VENDORID,VENDOREX,FREQUENCY,FAMILY, MODEL,STEPPING,TRANCOUNT,SERIALNO,"
                  "CODENAME,CPUCOUNT  from qzcom010 where id= ? ",
                  false},
    ViewStatement{View::Display, "display", "select adapter,chipset,dac,memory  from qzcom020 where id= ? ", false},
    ViewStatement{View::User, "user",
                  "select USERNAME,EMPNO,USER_DEF1, USER_DEF2,USER_DEF3,USER_DEF4,USER_DEF5 from "
                  "qzsys050,qzcom000 where qzsys050.userid=qzcom000.userid and id=? ",
                  false},
    ViewStatement{View::DeleteComputer, "delete computer", "delete from qzcom000 where id=?", false},
};

// Indexes the array with the enumerator's integer value, so only values declared in View may be
// passed; DeleteComputer, the last one, maps to the last entry.
const ViewStatement& statement(View view) { return kStatements[static_cast<size_t>(view)]; }

}  // namespace

// The span covers the static array, so it stays valid for the whole program and lists the entries
// in View's order.
std::span<const ViewStatement> viewStatements() { return kStatements; }

// The statement texts are plain ASCII literals, so a Latin-1 conversion keeps them as written.
QString sql(View view) { return QString::fromLatin1(statement(view).sql); }

bool inMegabytes(View view) { return statement(view).megabytes; }

// Example: DrivesNew has three marks and gives ["MB", id, id]; SoftwareNew has two and gives [id,
// id]; General has one and gives [id]. For GroupComputers the one mark takes the group's ID, so
// callers pass that instead.
QVariantList arguments(View view, int id) {
  QVariantList args;
  if (inMegabytes(view)) args << QStringLiteral("MB");
  // Counts every '?' in the text. This works only while no statement holds a question mark inside
  // a literal.
  const auto marks = sql(view).count(u'?');
  while (args.size() < marks) args << id;
  return args;
}

// Example: after(SoftwareNew, 2) is SoftwareKept and after(DrivesNew, 1) is DrivesGone. The sum is
// not range-checked, so first plus offset must name a declared View.
View after(View first, int offset) { return static_cast<View>(static_cast<int>(first) + offset); }

}  // namespace viewsql

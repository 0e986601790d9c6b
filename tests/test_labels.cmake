# ctest labels by test suite, whichever program the suite is in:
#   live  reads this computer's real facts (/proc, /sys, dpkg, the name
#         service, a print server): results differ from computer to computer
#   db    needs Firebird: a fresh database per test, or a private server
#   gui   builds windows or report pages (offscreen)
# `ctest -LE 'live|db|gui'` runs the fast unit tests alone; `ctest -L db`
# the database tests. A new suite of such tests is added to its list here.
# Read by ctest itself, so a change here needs no new configure.
cmake_policy(VERSION 3.20)

# Every suite whose name holds "Live" reads this computer, and these too:
set(qz_live_suites HostLookup PrintServerTest ScannerFileSizeLimit SlowResolverTest)
set(qz_db_suites
    AuditStore
    ComputerViews
    DamagedStoreStart
    DatabaseFailureTest
    DbTest
    ImportDb
    ImportPageTest
    ImportValue
    ImportWaitTest
    LicenceCounts
    ListFill
    LockWait
    MainWindowTest
    PaneFailure
    Reports
    SchemaStatements
    SchemaUpgrade
    ServerMode
    SessionEndStartTest
    SessionEndTest
    SessionEndWhileWaiting
    SharedRecords
    SharedServer
    StartupTest
    TrackerFileSizeSignal
    TransactionDiscipline
    TwoTrackers
    WorkGroupTree
)
set(qz_gui_suites
    BusyCursor
    ComputerViews
    DamagedStoreStart
    DatabaseFailureTest
    DataModuleHourglass
    ExportFullDisk
    ExportReaders
    ExportTest
    FitListColumns
    FocusArrival
    GridTest
    GuardedApplication
    ImportPageTest
    ImportWaitTest
    KeyboardFocus
    LanguageFileSave
    LanguageTest
    LicenceCounts
    ListFill
    MainWindowTest
    MemoLog
    NoDisplay
    PaneFailure
    PrintQueue
    PrintTest
    ReportLayout
    Reports
    ReturnKey
    ScannerFileSizeLimit
    ScannerFullDisk
    ScannerWindow
    SessionEndStartTest
    SessionEndTest
    SessionEndWhileWaiting
    SharedRecords
    SharedServer
    SpreadsheetExport
    StartupTest
    TextRuleDirections
    TextRuleDirectionsWrapped
    TrackerFileSizeSignal
    TranslatedLayout
    TwoTrackers
    WorkGroupTree
    WorkGroupTreeDrag
)

# The suite of a ctest name "Suite.Test" or "Instance/Suite.Test/case".
function(qz_suite_of name out)
  string(REGEX REPLACE "^([A-Za-z0-9_]+/)?([A-Za-z0-9_]+)\\..*" "\\2" suite "${name}")
  set(${out} "${suite}" PARENT_SCOPE)
endfunction()

function(qz_label_tests)
  foreach(test IN LISTS ARGN)
    qz_suite_of("${test}" suite)
    set(labels "")
    if(suite MATCHES "Live" OR suite IN_LIST qz_live_suites)
      list(APPEND labels live)
    endif()
    if(suite IN_LIST qz_db_suites)
      list(APPEND labels db)
    endif()
    if(suite IN_LIST qz_gui_suites)
      list(APPEND labels gui)
    endif()
    if(labels)
      set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()

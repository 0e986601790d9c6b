// The keyboard's aids on a small real window: the control that has the
// focus shows the frame however the focus came to it, and Return or keypad
// Enter press a focused button.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "gui/keyboard_focus.h"
#include "support/case_names.h"
#include "tests/gui/focus_arrivals.h"
#include "tests/gui/gui_app.h"

namespace {

struct AppFirst {
  AppFirst() { guitest::ensureApp(); }
};

// One of each kind of control the programs' windows hold.
struct Panel : AppFirst {
  QWidget window;
  QLabel* label;
  QLineEdit* edit;
  QPushButton* push;
  QToolButton* tool;
  QRadioButton* radio;
  QPlainTextEdit* memo;
  QListWidget* list;

  Panel() {
    useKeyboardAids();
    auto* layout = new QHBoxLayout(&window);
    label = new QLabel(QStringLiteral("&Name"), &window);
    edit = new QLineEdit(&window);
    label->setBuddy(edit);
    push = new QPushButton(QStringLiteral("&Go"), &window);
    tool = new QToolButton(&window);
    tool->setText(QStringLiteral("Scan"));
    radio = new QRadioButton(QStringLiteral("&Radio"), &window);
    memo = new QPlainTextEdit(QStringLiteral("log line"), &window);
    memo->setReadOnly(true);
    list = new QListWidget(&window);  // no rows
    for (QWidget* w : controls()) layout->addWidget(w);
    layout->insertWidget(0, label);
  }
  QList<QWidget*> controls() const { return {edit, push, tool, radio, memo, list}; }
  void showActive() { ASSERT_TRUE(guitest::showActive(&window)); }
};

// The control that has the focus shows the frame, and no other does.
void expectOnlyFocusShown(const Panel& panel) {
  QCoreApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  for (QWidget* control : panel.controls())
    EXPECT_EQ(showsFocusFrame(control), control == focus) << control->metaObject()->className();
}

struct Arrival {
  const char* name;
  friend void PrintTo(const Arrival& a, std::ostream* os) { *os << a.name; }
  // Brings the focus to `target` of a window that is shown and active,
  // except for the window's start, which shows it.
  std::function<void(Panel&, QWidget* target)> arrive;
};

const Arrival kArrivals[] = {
    {"WindowStart",
     [](Panel& p, QWidget* target) {
       target->setFocus();
       p.showActive();
     }},
    {"ProgramSetsIt",
     [](Panel& p, QWidget* target) {
       p.showActive();
       target->setFocus();
     }},
    {"Tab",
     [](Panel& p, QWidget* target) {
       p.showActive();
       p.edit->setFocus();
       for (int i = 0; i < 10 && QApplication::focusWidget() != target; ++i)
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
     }},
    {"BoxClosing",
     [](Panel& p, QWidget* target) {
       p.showActive();
       target->setFocus();
       ASSERT_TRUE(guitest::aBoxComesAndGoes(&p.window));
     }},
    // A dialog of the window, closed with Esc.
    {"DialogClosing",
     [](Panel& p, QWidget* target) {
       p.showActive();
       target->setFocus();
       QDialog dialog(&p.window);
       new QLineEdit(&dialog);
       ASSERT_TRUE(guitest::showActive(&dialog));
       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
       ASSERT_FALSE(dialog.isVisible());
       ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &p.window; }));
     }},
};

class FocusArrival : public ::testing::TestWithParam<Arrival> {};

TEST_P(FocusArrival, TheFocusedControlShowsTheFrame) {
  for (int i = 0; i < 6; ++i) {
    Panel panel;
    QWidget* target = panel.controls()[i];
    SCOPED_TRACE(target->metaObject()->className());
    GetParam().arrive(panel, target);
    ASSERT_EQ(QApplication::focusWidget(), target);
    expectOnlyFocusShown(panel);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, FocusArrival, ::testing::ValuesIn(kArrivals), testsupport::nameFrom(&Arrival::name));

// An accelerator: Alt with the underlined letter of a label gives its
// buddy the focus, of a choice checks it and gives it the focus.
TEST(KeyboardFocus, AnAcceleratorsControlShowsTheFrame) {
  Panel panel;
  panel.showActive();
  panel.memo->setFocus();
  QTest::keyClick(&panel.window, Qt::Key_N, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), panel.edit);
  expectOnlyFocusShown(panel);
  QTest::keyClick(&panel.window, Qt::Key_R, Qt::AltModifier);
  for (int i = 0; i < 50 && !panel.radio->isChecked(); ++i) QTest::qWait(10);
  EXPECT_TRUE(panel.radio->isChecked());
  ASSERT_EQ(QApplication::focusWidget(), panel.radio);
  expectOnlyFocusShown(panel);
}

// A drop-down list keeps its own highlight: no frame is put on it.
TEST(KeyboardFocus, ADropDownListIsNotFramed) {
  Panel panel;
  auto* box = new QComboBox(&panel.window);
  box->addItems({QStringLiteral("one"), QStringLiteral("two")});
  panel.window.layout()->addWidget(box);
  panel.showActive();
  box->setFocus();
  box->showPopup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->view()->window()));
  QCoreApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  ASSERT_EQ(focus->window()->windowType(), Qt::Popup);
  EXPECT_FALSE(showsFocusFrame(focus));
  box->hidePopup();
}

struct ReturnCase {
  const char* name;
  friend void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

const ReturnCase kReturnKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                                  {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}};

class ReturnKey : public ::testing::TestWithParam<ReturnCase> {};

// Return and keypad Enter press the focused push or tool button once, as
// Space does; a held key does not press it again.
TEST_P(ReturnKey, PressesTheFocusedButtonOnce) {
  Panel panel;
  panel.showActive();
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(panel.push), static_cast<QAbstractButton*>(panel.tool)}) {
    SCOPED_TRACE(button->metaObject()->className());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyPress(button, GetParam().key, GetParam().modifiers);
    QKeyEvent repeat(QEvent::KeyPress, GetParam().key, GetParam().modifiers, QString(), true);
    QApplication::sendEvent(button, &repeat);
    QTest::keyRelease(button, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(clicked.count(), 2);
  }
}

// Everywhere else the key keeps its own use: a line edit reports it, a
// radio button is not checked by it, and no button is pressed.
TEST_P(ReturnKey, KeepsItsUseElsewhere) {
  Panel panel;
  panel.showActive();
  QSignalSpy pushed(panel.push, &QPushButton::clicked);
  QSignalSpy tooled(panel.tool, &QToolButton::clicked);
  QSignalSpy returned(panel.edit, &QLineEdit::returnPressed);
  panel.edit->setFocus();
  QTest::keyClick(panel.edit, GetParam().key, GetParam().modifiers);
  EXPECT_EQ(returned.count(), 1);
  panel.radio->setFocus();
  QTest::keyClick(panel.radio, GetParam().key, GetParam().modifiers);
  EXPECT_FALSE(panel.radio->isChecked());
  EXPECT_EQ(pushed.count() + tooled.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReturnKey, ::testing::ValuesIn(kReturnKeys), testsupport::nameFrom(&ReturnCase::name));

}  // namespace

#pragma once
// Where the keyboard is, made plain in every window, and what Return does
// on a button.
class QAbstractItemView;
class QWidget;

// From now on, in every window of the application (calling it again does
// nothing more):
//  - the control that has the focus shows a frame in the highlight colour
//    just inside its edge, however the focus came to it (Tab, an
//    accelerator, the window opening, a box closing, the program). Styles
//    mark it only after Tab, and some controls not even then: a read-only
//    memo has no cursor, a list with no rows has no item to show it on, a
//    default button looks focused at all times. Pop-up menus and lists keep
//    their own highlight;
//  - Return and keypad Enter press the push or tool button that has the
//    focus, as Space does. Every other control keeps its own use of them
//    (a line edit's, a list's, the default button a window gives them);
//  - a window or box that closes gives the keyboard back to the window that
//    had it when it opened.
void useKeyboardAids();

// True while `control` shows the focus frame.
bool showsFocusFrame(const QWidget* control);

// The first Up or Down in `list` while nothing is selected picks the row the
// focus rests on (the first row, when the list was entered with Tab),
// instead of moving past it.
void firstMovePicksCurrentRow(QAbstractItemView* list);

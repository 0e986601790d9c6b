#pragma once
// Where the keyboard is, made plain on controls whose style shows little or
// nothing of it.
class QAbstractItemView;
class QWidget;

// While `control` has the focus, a frame in the highlight colour runs just
// inside its edge: a default button is drawn as if focused at all times, a
// read-only memo has no cursor, and a list with no rows has no item to show
// the focus on.
void showFocusFrame(QWidget* control);

// The first Up or Down in `list` while nothing is selected picks the row the
// focus rests on (the first row, when the list was entered with Tab),
// instead of moving past it.
void firstMovePicksCurrentRow(QAbstractItemView* list);

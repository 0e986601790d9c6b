#pragma once
// The picture on both programs' "Scan Now" button (a screen with a tick),
// and the button itself, so both windows show the same one.
#include <QPixmap>
#include <QSize>

class QToolButton;
class QWidget;

// Drawn at `size` x `size` pixels.
QPixmap scanPicture(int size);

// The bold "Scan Now" button (JvXPButton1), its picture `pictureSize`
// pixels square above the text, fixed at `buttonSize`.
QToolButton* makeScanButton(QWidget* parent, int pictureSize, QSize buttonSize);

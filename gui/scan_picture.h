#pragma once
// The picture on both programs' "Scan Now" button: a screen with a tick.
#include <QPixmap>

// Drawn at `size` x `size` pixels.
QPixmap scanPicture(int size);

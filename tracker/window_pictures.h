#pragma once
// The main window's pictures: drawn here as designed, and replaced by the
// bitmaps of the same names in the program folder.
#include <QPixmap>
#include <QString>

#include "tracker/qzmeldm_widgets.h"

struct WindowPictures {
  ImageList tree;     // root (selected, normal), then group (selected, normal)
  ImageList tool;     // 24 is the report button
  ImageList toolOff;  // the tool images greyed
  QPixmap home;       // the navigation pane's picture
};

// The pictures as designed.
WindowPictures drawnPictures();

// Replaces the pictures by the bitmaps of `folder`: inqtree.bmp,
// vyxtool.bmp and vyxtooloff.bmp in turn (the first that is missing or
// unreadable ends the replacing, without a message), then, once all three
// were replaced, quarvane.bmp when it loads.
void replaceFromFolder(WindowPictures& pictures, const QString& folder);

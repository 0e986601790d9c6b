/*
 * Paints the main window's pictures at run time and cuts them out of strips. strip draws count
 * squares of one size side by side on a transparent pixmap, and split cuts any pixmap back into
 * squares, so the drawn image lists and the bitmaps loaded from a folder end up in the same
 * 16-pixel layout. drawnPictures builds every list from the drawers here. replaceFromFolder then
 * overwrites a WindowPictures in place from files.
 */
#include "tracker/window_pictures.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <functional>

namespace {

QPixmap strip(int count, int size, const std::function<void(QPainter&, int, QRect)>& draw) {
  // The strip is count squares wide and one square high: strip(4, 16) makes a 64 by 16 pixmap, in
  // which square i starts at x = i * 16.
  QPixmap pm(count * size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) draw(p, i, QRect(i * size, 0, size, size));
  return pm;
}

ImageList split(const QPixmap& pm, int size) {
  ImageList list;
  // Only whole squares are taken: a strip 40 wide cut at 16 gives two images and drops its last 8
  // columns, and a pixmap narrower than size gives an empty list.
  for (int x = 0; x + size <= pm.width(); x += size) list << pm.copy(x, 0, size, size);
  return list;
}

void drawFolder(QPainter& p, QRect r, QColor c, bool open) {
  p.setPen(c.darker(160));
  p.setBrush(c);
  p.drawRect(r.adjusted(1, 4, -2, -3));
  p.drawRect(QRect(r.left() + 1, r.top() + 2, 6, 3));
  if (open) {
    p.setBrush(c.lighter(130));
    p.drawPolygon(QPolygon({QPoint(r.left() + 3, r.top() + 7), QPoint(r.right(), r.top() + 7),
                            QPoint(r.right() - 2, r.bottom() - 3), QPoint(r.left() + 1, r.bottom() - 3)}));
  }
}

void drawComputer(QPainter& p, QRect r, QColor screen) {
  p.setPen(QColor(40, 40, 60));
  p.setBrush(screen);
  p.drawRect(r.adjusted(2, 2, -3, -6));
  p.setBrush(QColor(90, 90, 110));
  p.drawRect(QRect(r.left() + 5, r.bottom() - 3, r.width() - 10, 2));
}

void drawPrinter(QPainter& p, QRect r, QColor c) {
  p.setPen(QColor(40, 40, 60));
  p.setBrush(Qt::white);
  p.drawRect(r.adjusted(4, 1, -5, -8));
  p.setBrush(c);
  p.drawRect(r.adjusted(1, 6, -2, -4));
  p.setBrush(Qt::white);
  p.drawRect(r.adjusted(4, 11, -5, -1));
}

// Tree images: root (selected, normal), then group (selected, normal).
QPixmap defaultInqTree() {
  return strip(4, 16, [](QPainter& p, int i, QRect r) {
    if (i < 2) drawComputer(p, r, i == 0 ? QColor(120, 200, 255) : QColor(70, 130, 200));
    else drawFolder(p, r, QColor(240, 200, 80), i == 2);
  });
}

// Tool images; 24 is the report button.
QPixmap defaultTool(bool off) {
  return strip(32, 16, [off](QPainter& p, int i, QRect r) {
    // Enabled images step the hue by 47 degrees modulo 360, so neighbours differ (image 8 gets 376
    // mod 360 = 16); the greyed set uses one grey for all.
    const QColor hue = off ? QColor(150, 150, 150) : QColor::fromHsv((i * 47) % 360, 150, 220);
    if (i == 24) drawPrinter(p, r, off ? hue : QColor(60, 120, 200));
    else if (i % 3 == 0) drawComputer(p, r, hue);
    else if (i % 3 == 1) drawFolder(p, r, hue, false);
    else {
      p.setPen(hue.darker(150));
      p.setBrush(hue);
      p.drawEllipse(r.adjusted(3, 3, -4, -4));
    }
  });
}

QPixmap drawnHomePicture() {
  QPixmap pm(200, 300);
  pm.fill(QColor(233, 240, 250));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 300);
  g.setColorAt(0, QColor(214, 226, 245));
  g.setColorAt(1, QColor(250, 252, 255));
  p.fillRect(pm.rect(), g);
  for (int i = 0; i < 3; ++i) {
    // Each screen sits 50 to the right of and 40 above the one before, at (30, 200), (80, 160) and
    // (130, 120).
    const QRect r(30 + i * 50, 200 - i * 40, 60, 44);
    p.setPen(QPen(QColor(40, 70, 120), 2));
    p.setBrush(QColor(180 - i * 30, 210, 245));
    p.drawRoundedRect(r, 4, 4);
    p.drawLine(r.center().x(), r.bottom(), r.center().x(), r.bottom() + 8);
  }
  p.setPen(QPen(QColor(30, 140, 60), 3));
  p.drawLine(60, 270, 165, 150);
  return pm;
}

// A Windows bitmap with its own mask: the bottom-left pixel's colour is
// transparent. Null when the file is missing or unreadable.
QPixmap loadTransparentBitmap(const QString& path) {
  QImage image(path);
  if (image.isNull()) return {};
  QPixmap pm = QPixmap::fromImage(image);
  pm.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
  return pm;
}

}  // namespace

WindowPictures drawnPictures() {
  return {split(defaultInqTree(), 16), split(defaultTool(false), 16), split(defaultTool(true), 16),
          drawnHomePicture()};
}

void replaceFromFolder(WindowPictures& pictures, const QString& folder) {
  struct Strip {
    const char* file;
    ImageList& list;
  };
  const Strip strips[] = {
      {"inqtree.bmp", pictures.tree}, {"vyxtool.bmp", pictures.tool}, {"vyxtooloff.bmp", pictures.toolOff}};
  for (const Strip& s : strips) {
    // The folder and the file name are joined with nothing between them, so folder must end with a
    // separator.
    const QPixmap pm = loadTransparentBitmap(folder + QString::fromLatin1(s.file));
    // The early return keeps what earlier files already replaced: when vyxtool.bmp is missing,
    // tree holds the loaded images while tool and toolOff stay drawn.
    if (pm.isNull()) return;
    s.list = split(pm, 16);
  }
  const QPixmap home(folder + QStringLiteral("quarvane.bmp"));
  if (!home.isNull()) pictures.home = home;
}

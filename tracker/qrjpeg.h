#pragma once
// JPEG files through libjpeg's compressor.
#include <QImage>
#include <QString>

// Writes `image` as a baseline or progressive JPEG (quality 0..100).
// Throws std::runtime_error when the file cannot be written.
void writeJpeg(const QImage& image, const QString& path, int quality, bool progressive);

#pragma once
// JPEG images through libjpeg's compressor.
#include <QByteArray>
#include <QImage>

// `image` as a baseline or progressive JPEG (quality 0..100), in memory;
// throws std::runtime_error when libjpeg refuses it.
QByteArray jpegBytes(const QImage& image, int quality, bool progressive);

/*
 * Encodes a QImage to JPEG bytes in memory with libjpeg, feeding packed RGB rows to a growable
 * memory destination. Fatal libjpeg errors reach onError, which formats the message and longjmps
 * back into jpegBytes, where it becomes a std::runtime_error.
 */
#include "tracker/reports/qrjpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

// libjpeg reports fatal errors through error_exit; a C++ exception must not
// unwind through its C frames, so it jumps back here.
struct JumpErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JumpErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

}  // namespace

QByteArray jpegBytes(const QImage& image, int quality, bool progressive) {
  // Three bytes per pixel matches the input_components and JCS_RGB settings below.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  // libjpeg's memory destination grows its own buffer; held outside the
  // frame that longjmp returns to.
  struct Out {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~Out() { std::free(data); }
  };
  const std::unique_ptr<Out> out = std::make_unique<Out>();
  jpeg_compress_struct cinfo{};
  JumpErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = onError;
  // Returns nonzero only when onError jumps back, by which point errors.message is already filled.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    throw std::runtime_error(std::string("JPEG: ") + errors.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out->data, &out->size);
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it must be set before this call.
  jpeg_set_defaults(&cinfo);
  // TRUE clamps quantization values to the baseline range.
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is non-const, but the row is only read.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // QByteArray copies the buffer before Out's destructor frees it.
  return QByteArray(reinterpret_cast<const char*>(out->data), static_cast<qsizetype>(out->size));
}

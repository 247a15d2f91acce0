// Back buffer pixels back to 0x00RRGGBB, and the one PNG writer of the tree (captured frames,
// screenshots, kovatool render, the demo's pictures).
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace kova::platform::detail {

// Turns `count` packed pixels into 0x00RRGGBB. `src` must hold 4, 3 or 2 bytes a pixel by depth,
// without row padding, which the caller steps over. Every depth other than 32, 24 and 15 is read
// as 5-6-5.
void ExpandRow(int depth, const uint8_t* src, uint32_t* dst, int count) {
  // Five- and six-bit fields are widened by repeating their top bits, so white stays white.
  auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
  for (int i = 0; i < count; ++i) {
    uint32_t r, g, b;
    if (depth == 32) {
      const uint8_t* p = src + 4 * i;
      b = p[0], g = p[1], r = p[2];
    } else if (depth == 24) {
      const uint8_t* p = src + 3 * i;
      b = p[0], g = p[1], r = p[2];
    } else {
      // Joining the bytes low first gives the same word on any host and needs no alignment of
      // `src`.
      uint32_t w = static_cast<uint32_t>(src[2 * i]) | (static_cast<uint32_t>(src[2 * i + 1]) << 8);
      if (depth == 15) {
        // The word 0x7C00 has red 31, which widens to 248 | 7 = 255, so the pixel becomes
        // 0x00FF0000.
        r = five((w >> 10) & 31), g = five((w >> 5) & 31), b = five(w & 31);
      } else {
        uint32_t g6 = (w >> 5) & 63;
        // Green has six bits here, so it shifts by 2 and repeats its top two: 63 gives 252 | 3 =
        // 255, 32 gives 128 | 2 = 130.
        r = five((w >> 11) & 31), g = (g6 << 2) | (g6 >> 4), b = five(w & 31);
      }
    }
    dst[i] = (r << 16) | (g << 8) | b;
  }
}

}  // namespace kova::platform::detail

namespace kova::platform {

namespace {
// libpng requires that an error handler does not return. The message is copied into the caller's
// error string first, then the jump lands at the setjmp in EncodeRows.
void PngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = message;
  png_longjmp(png, 1);
}
// Warnings are dropped: the picture is still written, and the error string stays reserved for real
// failures.
void PngWarning(png_structp, png_const_charp) {}
void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
// The bytes go to a string, so there is nothing to flush. The function must still be given, as
// libpng would otherwise use its default flush, which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

// The rows into `out`; libpng's errors come back by longjmp, so nothing here owns memory that a
// jump would leak (the row buffer belongs to the caller).
bool EncodeRows(png_structp png, png_infop info, const uint32_t* pixels, int width, int height, bool alpha,
                uint8_t* row, std::string* out) {
  // Returns zero when first reached and non-zero when PngError jumps back. It has to stand before
  // the libpng calls below, since any of them may fail.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, PngAppend, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    // Both factors are widened before multiplying: 50000 x 50000 pixels would already overflow a
    // 32-bit int.
    const uint32_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      uint8_t* o = row + static_cast<size_t>(x) * static_cast<size_t>(channels);
      // libpng wants the bytes in the order R, G, B, A whatever the host's byte order: 0x80FF4010
      // is stored as FF 40 10, then 80 when alpha is kept.
      o[0] = static_cast<uint8_t>(p[x] >> 16);
      o[1] = static_cast<uint8_t>(p[x] >> 8);
      o[2] = static_cast<uint8_t>(p[x]);
      if (alpha) o[3] = static_cast<uint8_t>(p[x] >> 24);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

// `png` and `error` must both be real strings. On failure `png` is empty and `error` holds either
// a reason set here or libpng's own message.
bool EncodePng(const uint32_t* pixels, int width, int height, bool alpha, std::string* png,
               std::string* error) {
  png->clear();
  if (!pixels || width <= 0 || height <= 0) {
    *error = "no picture to write";
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  // `error` is registered as libpng's error pointer, which is how PngError finds the string to
  // fill.
  png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  png_infop info = write ? png_create_info_struct(write) : nullptr;
  if (!write || !info) {
    png_destroy_write_struct(&write, nullptr);
    *error = "out of memory";
    return false;
  }
  const bool ok = EncodeRows(write, info, pixels, width, height, alpha, row.data(), png);
  png_destroy_write_struct(&write, &info);
  // Rows written before an error are already in the string, so the partial picture is discarded.
  if (!ok) png->clear();
  return ok;
}

// The whole picture is encoded in memory before the path is touched, so an encoding failure leaves
// a file already there alone. Only encoder errors get the path put in front here; WriteHostFile
// fills in its own.
bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height, bool alpha,
                  const OutputRules& rules, std::string* error) {
  std::string png;
  if (!EncodePng(pixels, width, height, alpha, &png, error)) {
    *error = "cannot write " + PrintableName(path) + ": " + *error;
    return false;
  }
  return WriteHostFile(path, png.data(), png.size(), rules, error);
}

}  // namespace kova::platform

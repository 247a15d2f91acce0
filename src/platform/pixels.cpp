// Back buffer pixels back to 0x00RRGGBB, and the PNG writer for captured frames.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/backend.h"

namespace kova::platform::detail {

// Reads `count` pixels of 4, 3 or 2 bytes each. Any depth other than 32, 24 and 15 is read as
// 5-6-5, so the caller must pass a supported one.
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
      // Built byte by byte, low byte first, so neither the host's byte order nor the alignment of
      // `src` matters.
      uint32_t w = static_cast<uint32_t>(src[2 * i]) | (static_cast<uint32_t>(src[2 * i + 1]) << 8);
      if (depth == 15) {
        r = five((w >> 10) & 31), g = five((w >> 5) & 31), b = five(w & 31);
      } else {
        // The six-bit green follows the same rule: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 =
        // 130.
        uint32_t g6 = (w >> 5) & 63;
        r = five((w >> 11) & 31), g = (g6 << 2) | (g6 >> 4), b = five(w & 31);
      }
    }
    dst[i] = (r << 16) | (g << 8) | b;
  }
}

namespace {
// libpng requires that an error handler does not return. This one stores the message in the string
// WritePng passed as error pointer, then jumps back to its setjmp.
void PngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = message;
  png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}
}  // namespace

bool WritePng(const char* path, const uint32_t* pixels, int width, int height, std::string* error) {
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  // Made before setjmp, so a jump back from a libpng error does not skip its destructor.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    *error = "out of memory";
    return false;
  }
  // Entered a second time, with a non-zero value, when PngError jumps. `*error` already holds
  // libpng's message by then.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Widened to size_t before multiplying, so large images do not overflow int.
    const uint32_t* p = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(p[x] >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(p[x] >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(p[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a full disk can first show up as a failing
  // fclose.
  if (std::fclose(f) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kova::platform::detail

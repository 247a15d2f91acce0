// The PNG decoder (libpng) over a byte stream: every colour type and bit depth, through the
// library's transforms to blue, green, red and alpha bytes.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <png.h>

#include "picture/decode_internal.h"
#include "picture/picture.h"

namespace kova {

namespace {

// A chunk may claim up to 2 GiB, which the library would allocate before finding that the
// file is short. No single allocation of the library's may pass this; a chunk that would
// is skipped (ancillary) or fails the file (critical).
constexpr png_alloc_size_t kPngAllocationLimit = png_alloc_size_t{16} << 20;

png_voidp LimitedMalloc(png_structp, png_alloc_size_t size) {
  return size <= kPngAllocationLimit ? std::malloc(size) : nullptr;
}
void LimitedFree(png_structp, png_voidp p) { std::free(p); }

struct StreamSource {
  ByteReader read;
  void* context;
};

void ReadCallback(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<StreamSource*>(png_get_io_ptr(png));
  if (src->read(src->context, out, n) != n) png_error(png, "unexpected end of file");
}

// What the library said when it gave up (kept in a fixed buffer: the jump skips destructors).
constexpr const char* kTooLarge = "picture too large";

struct PngFailure {
  char text[96] = {};
};

// Errors return to the loader through the library's jump buffer; warnings are dropped.
void ErrorCallback(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure != nullptr && message != nullptr && failure->text[0] == 0)
    std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}
void WarningCallback(png_structp, png_const_charp) {}

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

size_t ReadMemory(void* context, uint8_t* buffer, size_t n) {
  auto* m = static_cast<MemorySource*>(context);
  const size_t left = m->size - m->position;
  const size_t take = n < left ? n : left;
  if (take != 0) std::memcpy(buffer, m->data + m->position, take);
  m->position += take;
  return take;
}

}  // namespace

uint32_t* DecodePngStream(ByteReader read, void* context, int* width, int* height, std::string* why) {
  PngFailure failure;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &failure, ErrorCallback, WarningCallback,
                                             nullptr, LimitedMalloc, LimitedFree);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  StreamSource source{read, context};
  // Written after setjmp, read after a longjmp: kept volatile.
  uint32_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] rows;
    FreePixels(pixels);
    if (why != nullptr)
      *why = std::strcmp(failure.text, kTooLarge) == 0 ? std::string("PNG too large")
                                                       : std::string("damaged PNG: ") + failure.text;
    return nullptr;
  }
  png_set_read_fn(png, &source, ReadCallback);
  png_read_info(png, info);

  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  // Everything ends as eight-bit blue, green, red and alpha (255 where the file has none);
  // a tRNS chunk becomes alpha, 16-bit samples keep their high byte.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (transparency) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (bitDepth < 8) png_set_packing(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Every accepted form ends as four bytes a pixel; anything else would overrun the rows.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row size");

  pixels = AllocatePixels(w, h, false);
  if (pixels == nullptr) png_error(png, kTooLarge);
  rows = new (std::nothrow) png_bytep[h];
  if (rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = reinterpret_cast<png_bytep>(pixels + static_cast<size_t>(y) * w);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete[] rows;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return pixels;
}

uint32_t* DecodePngExplained(const uint8_t* data, size_t size, int* width, int* height, std::string* why) {
  if (data == nullptr) return nullptr;
  MemorySource m{data, size, 0};
  return DecodePngStream(ReadMemory, &m, width, height, why);
}

uint32_t* DecodePng(const uint8_t* data, size_t size, int* width, int* height) {
  return DecodePngExplained(data, size, width, height, nullptr);
}

}  // namespace kova

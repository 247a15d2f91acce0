// The JPEG decoder over a file's bytes in memory (libjpeg-turbo).
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "picture/decode_internal.h"
#include "picture/picture.h"

namespace kova {

namespace {

// The decoder's working memory may pass the picture's own pixel bytes by this much (tables,
// row buffers, and the coefficients a multi-scan file keeps for pictures of a few megapixels).
// A few damaged bytes that declare a huge multi-scan picture are refused before the decoder
// allocates its coefficients, instead of costing hundreds of megabytes per decode.
constexpr long kJpegWorkingMemorySlack = 16L << 20;

// The library's standard error manager, with fatal errors returning to the loader.
struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  // Let the library print its message first, as its own handler would; except for bytes
  // that are no JPEG at all, which is what LoadPicture expects when it tries every decoder.
  if (cinfo->err->msg_code != JERR_NO_SOI) (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// One scanline of `components`-byte samples into 0x00RRGGBB pixels.
void ConvertScanline(uint32_t* row, const uint8_t* s, JDIMENSION width, int components, J_COLOR_SPACE space) {
  if (components == 1) {
    for (JDIMENSION i = 0; i < width; ++i) row[i] = 0x010101u * s[i];
  } else if (space == JCS_CMYK && components == 4) {
    // The decoder hands out the inverted form that CMYK files carry (Adobe convention):
    // each colour is its sample times K, rounded to nearest.
    for (JDIMENSION i = 0; i < width; ++i, s += 4) {
      const uint32_t k = s[3];
      const uint32_t r = (s[0] * k + 127) / 255, g = (s[1] * k + 127) / 255, b = (s[2] * k + 127) / 255;
      row[i] = r << 16 | g << 8 | b;
    }
  } else {
    for (JDIMENSION i = 0; i < width; ++i, s += components) {
      row[i] = static_cast<uint32_t>(s[0]) << 16 | static_cast<uint32_t>(s[1]) << 8 | s[2];
    }
  }
}

}  // namespace

uint32_t* DecodeJpeg(const uint8_t* data, size_t size, int* width, int* height, int bottomUp) {
  if (data == nullptr || size == 0) return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError err;
  // Written after setjmp, read after a longjmp: kept volatile.
  uint32_t* volatile pixels = nullptr;

  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    FreePixels(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  // The memory source: a premature end warns and supplies an end-of-image marker; skips
  // stop at the end of the buffer.
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // A picture above the limit is refused on its header, before any decoding work.
  const uint64_t pictureBytes = static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height * 4;
  if (pictureBytes > PictureByteLimit) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  // The decoder's own work memory (progressive files keep all coefficients) stays near the
  // picture's size.
  cinfo.mem->max_memory_to_use = static_cast<long>(pictureBytes) + kJpegWorkingMemorySlack;
  jpeg_start_decompress(&cinfo);

  const JDIMENSION w = cinfo.output_width;
  const JDIMENSION h = cinfo.output_height;
  const int components = cinfo.output_components;
  if (components != 1 && components != 3 && components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  pixels = AllocatePixels(w, h, false);
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 w * static_cast<JDIMENSION>(components), 1);
  JDIMENSION done = 0;
  while (done < h) {
    if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1) break;
    const JDIMENSION row = bottomUp ? h - 1 - done : done;
    ConvertScanline(pixels + static_cast<size_t>(row) * w, buffer[0], w, components, cinfo.out_color_space);
    ++done;
  }
  if (done < h) {
    // A decoder that stopped delivering lines leaves the rest black rather than undefined.
    for (JDIMENSION r = done; r < h; ++r) {
      const JDIMENSION row = bottomUp ? h - 1 - r : r;
      for (JDIMENSION i = 0; i < w; ++i) pixels[static_cast<size_t>(row) * w + i] = 0;
    }
    jpeg_abort_decompress(&cinfo);
  } else {
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return pixels;
}

}  // namespace kova

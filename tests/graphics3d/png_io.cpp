// PNG reading and writing for golden images, and the golden comparison.
#include <png.h>

#include <cstdio>
#include <sstream>

#include "golden.h"
#include "platform/platform.h"

namespace kova {

// Stores pictures as RGB PNG files, loads them back as 0x00RRGGBB pixels and compares a rendered
// picture with its stored golden. The comparison reads the golden and returns an empty string for
// a match or a description of the first mismatch. With the update switch on the command line it
// writes the picture as the new golden instead and compares nothing. The top byte of a pixel is
// neither stored nor compared.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[y * width + x];
      row[3 * x] = (p >> 16) & 255;
      row[3 * x + 1] = (p >> 8) & 255;
      row[3 * x + 2] = p & 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns nonzero; the file and
  // the read structures are released on this path too. The outputs may already have been changed
  // when false is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // These conversions bring palette, grey, 16-bit and alpha images to three bytes per pixel, which
  // the unpacking loop relies on. They must be set before png_read_update_info, so that the row
  // size asked for afterwards is that of the converted rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  for (int y = 0; y < *height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < *width; ++x)
      (*pixels)[y * *width + x] = (row[3 * x] << 16) | (row[3 * x + 1] << 8) | row[3 * x + 2];
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

bool UpdateGolden() {
  // The arguments, each ended by a zero byte.
  std::string args;
  kova::platform::ReadHostFile("/proc/self/cmdline", 1 << 20, &args);
  // The zero put in front lets the first argument match like the others, and the zeros around the
  // switch demand a whole argument: "--update-golden2" does not match. The length 17 (15
  // characters and two zeros) is given because a plain C string would end at its leading zero.
  return (std::string(1, '\0') + args).find(std::string("\0--update-golden\0", 17)) != std::string::npos;
}

std::string CompareGolden(const std::string& name, const uint32_t* pixels, int width, int height) {
  const std::string path = std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/graphics3d/" + name;
  if (UpdateGolden()) return WritePng(path, pixels, width, height) ? "" : "cannot write " + path;
  std::vector<uint32_t> golden;
  int gw = 0, gh = 0;
  if (!ReadPng(path, &golden, &gw, &gh)) return "cannot read " + path + " (run with --update-golden)";
  // Sizes are compared first, since the loop below indexes both pictures with the same i.
  if (gw != width || gh != height) {
    std::ostringstream s;
    s << name << ": size " << width << "x" << height << ", golden " << gw << "x" << gh;
    return s.str();
  }
  int differ = 0, first = -1;
  for (int i = 0; i < width * height; ++i) {
    // Only the rendered side is masked, because ReadPng leaves the golden's top byte zero.
    if ((pixels[i] & 0xFFFFFF) != golden[i]) {
      if (first < 0) first = i;
      ++differ;
    }
  }
  if (!differ) return "";
  std::ostringstream s;
  // The index is split back into a position: with width 128, first = 300 is reported as (44, 2).
  s << name << ": " << differ << " pixels differ, first at (" << first % width << ", " << first / width
    << "): got " << std::hex << (pixels[first] & 0xFFFFFF) << ", golden " << golden[first];
  return s.str();
}

}  // namespace kova

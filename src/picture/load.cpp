// The loaders by file name: each reads its file through the file layer and decodes it.
#include <cstring>
#include <string>

#include "picture/decode_internal.h"
#include "picture/picture.h"
#include "vfs/vfs.h"

namespace kova {

namespace {

// Reads the whole file (an archive entry's bytes are taken over, not copied). Nothing when it
// does not open, does not start with `magic` (when given), is empty or cannot be read; the
// file is closed in every case.
FileBytes ReadPictureFile(const char* name, const char* magic = nullptr) {
  if (name == nullptr) return FileBytes();
  VirtualFile* f = vfopen(name, "rb");
  if (f == nullptr) return FileBytes();
  if (magic != nullptr) {
    // A file of another kind is turned away on its first bytes, without reading it all.
    char head[2] = {0, 0};
    if (vfread(head, 1, 2, f) != 2 || head[0] != magic[0] || head[1] != magic[1]) {
      vfclose(f);
      return FileBytes();
    }
  }
  FileBytes data = vfreadall(f);
  vfclose(f);
  if (data.size() <= 0) return FileBytes();
  return data;
}

size_t ReadVirtual(void* context, uint8_t* buffer, size_t n) {
  return vfread(buffer, 1, n, static_cast<VirtualFile*>(context));
}

// What other kinds of picture are known by their first bytes, to be named in the message.
struct Signature {
  size_t at;
  const char* bytes;
  size_t length;
  const char* kind;
};
constexpr Signature kOtherKinds[] = {
    {0, "GIF87a", 6, "GIF"},
    {0, "GIF89a", 6, "GIF"},
    {0, "II*\0", 4, "TIFF"},
    {0, "MM\0*", 4, "TIFF"},
    {8, "WEBP", 4, "WebP"},
    {4, "ftypavif", 8, "AVIF"},
    {4, "ftypheic", 8, "HEIF"},
    {4, "ftypmif1", 8, "HEIF"},
    {0, "\0\0\0\x0CjP  ", 8, "JPEG 2000"},
    {0, "\0\0\0\x0CJXL ", 8, "JPEG XL"},
    {0, "\xFF\x0A", 2, "JPEG XL"},
    {0, "8BPS", 4, "Photoshop"},
    {0, "\0\0\1\0", 4, "Windows icon"},
    {0, "qoif", 4, "QOI"},
    {0, "%PDF", 4, "PDF"},
};

bool StartsWith(const uint8_t* data, size_t size, size_t at, const char* bytes, size_t length) {
  return size >= at + length && std::memcmp(data + at, bytes, length) == 0;
}

}  // namespace

std::string PictureProblem(const char* name) {
  if (name == nullptr) return std::string();
  VirtualFile* f = vfopen(name, "rb");
  if (f == nullptr) return std::string();
  FileBytes bytes = vfreadall(f);
  vfclose(f);
  if (!bytes.ok()) return "a file that cannot be read";
  if (bytes.size() <= 0) return "an empty file";
  const uint8_t* data = bytes.data();
  const size_t size = static_cast<size_t>(bytes.size());
  int w = 0, h = 0;
  std::string why;
  uint32_t* pixels = nullptr;
  if (StartsWith(data, size, 0, "BM", 2)) {
    pixels = DecodeBmpExplained(data, size, &w, &h, &why);
  } else if (StartsWith(data, size, 0, "\xFF\xD8\xFF", 3)) {
    pixels = DecodeJpeg(data, size, &w, &h, 0);
    why = "damaged or unsupported JPEG";
  } else if (StartsWith(data, size, 0, "\x89PNG", 4)) {
    pixels = DecodePngExplained(data, size, &w, &h, &why);
  } else {
    for (const Signature& s : kOtherKinds)
      if (StartsWith(data, size, s.at, s.bytes, s.length)) return s.kind;
    return "not a BMP, JPEG or PNG";
  }
  if (pixels != nullptr) {
    FreePixels(pixels);
    return std::string();
  }
  return why;
}

uint32_t* LoadBmp(const char* name, int* width, int* height) {
  FileBytes data = ReadPictureFile(name, "BM");
  if (!data.ok()) return nullptr;
  return DecodeBmp(data.data(), size_t(data.size()), width, height);
}

uint32_t* LoadJpeg(const char* name, int* width, int* height, int bottomUp) {
  FileBytes data = ReadPictureFile(name);
  if (!data.ok()) return nullptr;
  return DecodeJpeg(data.data(), size_t(data.size()), width, height, bottomUp);
}

uint32_t* LoadPng(const char* name, int* width, int* height) {
  if (name == nullptr) return nullptr;
  VirtualFile* f = vfopen(name, "rb");
  if (f == nullptr) return nullptr;
  uint32_t* pixels = DecodePngStream(ReadVirtual, f, width, height);
  vfclose(f);
  return pixels;
}

Picture LoadPicture(const char* name) {
  Picture p;
  p.pixels = LoadBmp(name, &p.width, &p.height);
  if (p.pixels == nullptr) p.pixels = LoadJpeg(name, &p.width, &p.height, 0);
  if (p.pixels == nullptr) p.pixels = LoadPng(name, &p.width, &p.height);
  if (p.pixels == nullptr) p.width = p.height = 0;
  return p;
}

}  // namespace kova

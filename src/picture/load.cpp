// The loaders by file name: each reads its file through the file layer and decodes it.
#include <cstdlib>

#include "picture/decode_internal.h"
#include "picture/picture.h"
#include "vfs/vfs.h"

namespace kova {

namespace {

// Reads the whole file (an archive entry's bytes are taken over, not copied). Null when it
// does not open, does not start with `magic` (when given), is empty or cannot be read; the
// file is closed in every case.
uint8_t* ReadWholeFile(const char* name, size_t* size, const char* magic = nullptr) {
  if (name == nullptr) return nullptr;
  VirtualFile* f = vfopen(name, "rb");
  if (f == nullptr) return nullptr;
  if (magic != nullptr) {
    // A file of another kind is turned away on its first bytes, without reading it all.
    char head[2] = {0, 0};
    if (vfread(head, 1, 2, f) != 2 || head[0] != magic[0] || head[1] != magic[1]) {
      vfclose(f);
      return nullptr;
    }
  }
  int32_t length = 0;
  uint8_t* data = vfreadall(f, &length);
  vfclose(f);
  if (data != nullptr && length <= 0) {
    std::free(data);
    data = nullptr;
  }
  *size = static_cast<size_t>(length);
  return data;
}

size_t ReadVirtual(void* context, uint8_t* buffer, size_t n) {
  return vfread(buffer, 1, n, static_cast<VirtualFile*>(context));
}

}  // namespace

uint32_t* LoadBmp(const char* name, int* width, int* height) {
  size_t size = 0;
  uint8_t* data = ReadWholeFile(name, &size, "BM");
  if (data == nullptr) return nullptr;
  uint32_t* pixels = DecodeBmp(data, size, width, height);
  std::free(data);
  return pixels;
}

uint32_t* LoadJpeg(const char* name, int* width, int* height, int bottomUp) {
  size_t size = 0;
  uint8_t* data = ReadWholeFile(name, &size);
  if (data == nullptr) return nullptr;
  uint32_t* pixels = DecodeJpeg(data, size, width, height, bottomUp);
  std::free(data);
  return pixels;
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

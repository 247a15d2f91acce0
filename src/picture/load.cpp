// The loaders by file name: each reads its file through the file layer and decodes it.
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

}  // namespace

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

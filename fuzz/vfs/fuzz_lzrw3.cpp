// Fuzz target: Lzrw3Decompress on arbitrary blocks, and compress-then-decompress of arbitrary data.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vfs/lzrw3.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first 4 bytes give the expected size (the low 3, little-endian), the rest is the block.
  size_t expected = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16);
  unsigned char* out = Lzrw3Decompress(data + 4, size - 4, expected);
  if (out && out[expected] != 0) __builtin_trap();
  std::free(out);

  std::vector<unsigned char> block = Lzrw3Compress(data, size);
  if (block.size() > size + 4) __builtin_trap();
  unsigned char* back = Lzrw3Decompress(block.data(), block.size(), size);
  if (!back || std::memcmp(back, data, size) != 0) __builtin_trap();
  std::free(back);
  return 0;
}

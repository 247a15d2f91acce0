// Fuzz target of the RAR 2.x reader: the input as an archive (listed, every entry extracted with
// and without a password, header CRCs not enforced so mutations reach the decoders) and, with
// the first byte odd, as a raw unpack 2.0 stream.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vfs/rar/rar_internal.h"

namespace {

std::string Normal(const std::string& name) {
  std::string n = name;
  for (char& c : n) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  if (size > 0 && (data[0] & 1)) {
    // Raw stream: bytes 1-3 give the unpacked size (bounded as the archive code bounds it).
    if (size < 4) return 0;
    size_t outSize = size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3] & 0x0F) << 16;
    const size_t packedSize = size - 4;
    if (outSize > RarUnpackBound(packedSize)) outSize = size_t(RarUnpackBound(packedSize));
    std::vector<uint8_t> packed(data + 4, data + size);
    packed.resize(packedSize + kRarPackedPad, 0);
    std::vector<uint8_t> out(outSize + kRarUnpackSlack);
    RarUnpack20(packed.data(), packedSize, out.data(), outSize);
    return 0;
  }
  for (bool checkCrc : {false, true}) {
    RarReadOptions options;
    options.checkHeaderCrc = checkCrc;
    std::vector<RarEntry> entries;
    RarListMemoryWith(data, size, options, &entries);
    size_t tried = 0;
    for (const RarEntry& e : entries) {
      if (++tried > 4) break;
      // The entry that a name finds: the first file entry of that name.
      const RarEntry* found = nullptr;
      for (const RarEntry& f : entries)
        if (!f.directory && Normal(f.name) == Normal(e.name)) {
          found = &f;
          break;
        }
      for (const char* password : {"", "password"}) {
        RarData out;
        const RarError r =
            RarExtractMemoryWith(data, size, e.name.c_str(), password, std::strlen(password), options, &out);
        // A success always carries the stored CRC and size.
        if (r == RarError::kOk &&
            (!found || out.size != found->size || RarCrc32(0, out.bytes.get(), out.size) != found->crc))
          __builtin_trap();
      }
    }
  }
  return 0;
}

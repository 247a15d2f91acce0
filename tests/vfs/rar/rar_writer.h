// A small RAR 2.x writer for tests, benchmarks and fuzz seeds: archive headers, an unpack 2.0
// encoder (greedy LZ or the multimedia mode) and the 2.0 cipher, so that cases no public
// archive shows can be made and checked against an independent extractor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::testing {

using Bytes = std::vector<uint8_t>;

// Packs data as one unpack 2.0 stream. tokensPerTable > 0 starts a new set of tables after that
// many symbols (delta-coded against the previous one). audioChannels 1..4 uses the multimedia
// mode with that many interleaved channels instead of LZ.
struct PackOptions {
  int audioChannels = 0;
  size_t tokensPerTable = 0;
  size_t maxChain = 32;  // LZ match search depth
};
Bytes PackUnpack20(const Bytes& data, const PackOptions& options = PackOptions());

struct WriterEntry {
  std::string name;
  Bytes data;
  bool compress = true;
  PackOptions pack;
  std::string password;     // empty: not encrypted
  uint16_t extraFlags = 0;  // OR-ed into the file header flags
  uint8_t version = 20;
};

// The file header of one entry (with its header CRC) followed by its packed bytes.
Bytes FileBlock(const WriterEntry& entry);
// A raw file header with the given fields (CRC computed) and no data.
Bytes RawFileHeader(const std::string& name, uint16_t flags, uint32_t packedSize, uint32_t size, uint32_t crc,
                    uint8_t version, uint8_t method);
// Marker and main header.
Bytes ArchiveStart();
Bytes BuildArchive(const std::vector<WriterEntry>& entries);
// A solid archive: every entry LZ-packed (compress and pack options other than maxChain are not
// used), later files matching into earlier ones, one table set for all.
Bytes BuildSolidArchive(const std::vector<WriterEntry>& entries);

uint32_t Crc(const Bytes& data);

}  // namespace kova::testing

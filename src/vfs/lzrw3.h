// LZRW3 blocks: the decoder the data archive uses and the matching compressor of the packer.
//
// Block layout: byte 0 is a flag (1 = the rest of the block, from byte 4, is the
// data as is; anything else = compressed), bytes 1 to 3 are ignored. A compressed
// block is a sequence of groups: a 16-bit control word (low byte first) and up
// to 16 items, bit 0 first. A clear bit is a literal byte; a set bit is a copy
// item b0 b1 of length (b0 & 0x0F) + 3 from hash-table slot ((b0 & 0xF0) << 4) | b1.
// The table has 4096 slots, all starting at the text "123456789012345678".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova {

// Decodes one block that must yield exactly `expectedSize` bytes. Returns a
// buffer from std::malloc (free it with std::free) of expectedSize + 128 bytes:
// the decoded bytes, then a zero byte, then spare room. Returns nullptr when the
// block is shorter than 4 bytes, would decode to more or fewer bytes, ends in the
// middle of a control word or an item, or memory runs out. Never reads or writes
// outside either buffer, and never allocates for an `expectedSize` that a block
// of `blockLength` bytes could not produce.
unsigned char* Lzrw3Decompress(const unsigned char* block, size_t blockLength, size_t expectedSize);

// The most bytes a block of `blockLength` bytes can decode to.
size_t Lzrw3MaxDecodedSize(size_t blockLength);

// Compresses `size` bytes into one block that Lzrw3Decompress turns back into
// them. When compression would not make the block smaller than the data plus
// its 4-byte flag field, the block holds the data as is (flag 1).
std::vector<unsigned char> Lzrw3Compress(const unsigned char* data, size_t size);

}  // namespace kova

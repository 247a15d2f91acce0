// Helpers shared by the three decoders: the size limit and the pixel allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// Allocates width x height pixels, zeroed when `zero` is set; null when either is not
// positive, when the byte count overflows or exceeds PictureByteLimit, or when memory runs out.
uint32_t* AllocatePixels(int64_t width, int64_t height, bool zero);

}  // namespace kova

namespace kova {

// Delivers up to `n` bytes into `buffer`; returns how many it delivered.
using ByteReader = size_t (*)(void* context, uint8_t* buffer, size_t n);
// The PNG decoder over any byte stream (a file of the file layer, memory).
uint32_t* DecodePngStream(ByteReader read, void* context, int* width, int* height);

}  // namespace kova

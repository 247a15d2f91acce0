// Helpers shared by the three decoders: the size limit, the pixel allocation, and the forms
// of the decoders that say why they failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova {

// Allocates width x height pixels, zeroed when `zero` is set; null when either is not
// positive, when the byte count overflows or exceeds PictureByteLimit, or when memory runs out.
uint32_t* AllocatePixels(int64_t width, int64_t height, bool zero);

}  // namespace kova

namespace kova {

// Delivers up to `n` bytes into `buffer`; returns how many it delivered.
using ByteReader = size_t (*)(void* context, uint8_t* buffer, size_t n);
// The PNG decoder over any byte stream (a file of the file layer, memory). On failure `why`
// (when given) receives what went wrong, in a few words.
uint32_t* DecodePngStream(ByteReader read, void* context, int* width, int* height,
                          std::string* why = nullptr);
// DecodePng over memory, saying on failure what went wrong.
uint32_t* DecodePngExplained(const uint8_t* data, size_t size, int* width, int* height, std::string* why);
// DecodeBmp, saying on failure what the file is (e.g. "BMP holding a JPEG").
uint32_t* DecodeBmpExplained(const uint8_t* data, size_t size, int* width, int* height, std::string* why);

}  // namespace kova

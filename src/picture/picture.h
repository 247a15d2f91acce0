// Decoded pictures: BMP, JPEG and PNG loading through the file layer, and the fast pixel operations.
//
// Pixel format everywhere: 32-bit little-endian words 0xAARRGGBB, i.e. the bytes blue, green,
// red and a fourth byte in memory. The loaders write the fourth byte as BMP 0, JPEG 0, PNG
// without alpha 255, PNG with alpha the alpha sample; no operation treats it as transparency.
//
// Loaders: every one returns a pixel array (or null) that the caller owns and frees with
// FreePixels / FreePicture. None shows a message; callers report in their own words. A failed
// loader has released everything it allocated and closed its file, and its out width and
// height mean nothing. Pictures whose width x height x 4 bytes would exceed PictureByteLimit
// (or overflow) are refused before anything is allocated. Main thread only (the file layer
// and the size limit are process-wide).
//
// Operations: plain arrays of pixels, all four bytes treated alike as unsigned 8-bit channels
// with saturation. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/frame.h"

namespace kova {

// A decoded image: width x height pixels, rows top to bottom (unless a JPEG was asked for
// bottom-up rows), no padding. pixels is null when nothing could be decoded.
struct Picture {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// ---------------------------------------------------------------- loading (file layer)

// Tries LoadBmp, then LoadJpeg (top-down), then LoadPng, each opening the file anew; the
// first success wins. The file name's extension is not consulted.
Picture LoadPicture(const char* name);
// Why LoadPicture finds no picture in `name`, in a few words for a message: empty when the
// file does not open (it is missing) or decodes after all; else what it is ("GIF", "BMP
// holding a JPEG", "damaged PNG: ...", "not a BMP, JPEG or PNG"). Reads the whole file.
std::string PictureProblem(const char* name);
// A Windows or OS/2 bitmap, read by its header: the 12-byte OS/2 header and the Windows ones
// of 40 bytes and more (a size left at 0 counts as 40), 1, 4 and 8 bits a pixel through the
// palette, 16 and 32 through bit fields (5-5-5 and 8-8-8 by default; fields narrower than 8
// bits are widened by repeating their bits), 24; uncompressed, RLE8 and RLE4; rows bottom-up,
// or top-down for a negative height. The pixels start at the header's data offset (right
// after the palette when that is 0 or inside the header); rows are padded to 4 bytes. Pixels
// missing at the end of a short file are 0 (palette entry 0 for run-length data), a pixel
// cut inside its bytes keeps those that are there. The fourth byte is always 0.
uint32_t* LoadBmp(const char* name, int* width, int* height);
// Baseline or progressive JPEG. bottomUp != 0 stores the first scanline as the last row.
// Grey files give red = green = blue; CMYK files are converted to RGB. A truncated file
// still decodes to its full size (the missing part is filled by the decoder). The decoder's
// working memory may pass the picture's pixel bytes by 16 MiB at most, and a multi-scan file
// that needs more is refused: its coefficients take eight bytes a pixel for CMYK and six for
// colour without subsampling, so such progressive files fail above about 4 and 8 megapixels.
uint32_t* LoadJpeg(const char* name, int* width, int* height, int bottomUp);
// PNG of every colour type and bit depth, interlaced or not: palette and grey files are
// expanded to RGB, a tRNS chunk gives the alpha, 16-bit samples keep their high byte. Any
// damage fails the loader.
uint32_t* LoadPng(const char* name, int* width, int* height);

// Zeroed width x height pixels that FreePixels frees; null when either is not positive, when
// the picture would exceed PictureByteLimit or when memory runs out.
uint32_t* AllocatePicturePixels(int width, int height);
// Frees a loader's pixel array (null is fine).
void FreePixels(uint32_t* pixels);
// Frees the picture's pixels and clears it.
void FreePicture(Picture& picture);

// ---------------------------------------------------------------- decoding from memory

// The same decoders over bytes already in memory (the file loaders use these; fuzzers and
// tools may call them directly).
uint32_t* DecodeBmp(const uint8_t* data, size_t size, int* width, int* height);
uint32_t* DecodeJpeg(const uint8_t* data, size_t size, int* width, int* height, int bottomUp);
uint32_t* DecodePng(const uint8_t* data, size_t size, int* width, int* height);

// Largest pixel array (bytes) a decoder allocates: 256 MiB unless changed (fuzzers lower it).
extern size_t PictureByteLimit;

// Every global of the picture library back to its start: the byte limit at 256 MiB (tests).
void ResetPicture();

// ---------------------------------------------------------------- pixel operations

// Runs: HalfMix, DarkenPixels, BrightenPixels and SubtractiveFade work on pairs of pixels:
// count / 2 pairs are processed and an odd last pixel is left untouched.

// d = (d >> 1) + (s >> 1) per channel.
void HalfMix(uint32_t* dst, const uint32_t* src, int count);
// p = max(p - amount, 0) per channel; amount clamped to 255, <= 0 does nothing.
void DarkenPixels(uint32_t* pixels, int count, int amount);
// p = min(p + amount, 255) per channel; amount clamped to 255, <= 0 does nothing.
void BrightenPixels(uint32_t* pixels, int count, int amount);
// d = min(255, max(s - f, 0) + max(d - (255 - f), 0)) per channel; level clamped to 0..255.
// Level 0 gives the source, 255 leaves the destination.
void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count);
// d = (a * (255 - f) + b * f) >> 8 per channel, pixel by pixel; level clamped to 0..255.
// dst may be the same memory as a or b.
void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count);

// Clipped copies of a picture (w x h, no padding) placed with its top left corner at (x, y)
// into a frame (W x H, no padding). Whatever falls outside the frame is skipped.
// Frame pixel = picture pixel.
void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                 int width, int height);
// The same into a frame of any pitch.
void CopyPicture(const Frame& frame, int x, int y, const uint32_t* picture, int width, int height);
// Frame pixel = min(frame + picture, 255) per channel.
void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                int width, int height);
// Frame pixel = picture pixel wherever the picture pixel's 32-bit value is not 0.
void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                      int width, int height);

}  // namespace kova

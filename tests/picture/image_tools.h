// Test helpers: write source images, have ImageMagick encode and decode them, read files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {
namespace testimg {

using Bytes = std::vector<uint8_t>;

// A fresh scratch folder for the running test, below the build tree.
std::string ScratchDir();
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
// Runs a shell command line of the test's own making; true when it exits with 0.
bool Run(const std::string& command);

// A w x h test pattern (smooth gradients with some edges), RGBA bytes, fixed for a seed.
Bytes Pattern(int w, int h, int seed, bool withAlpha);
// Writes RGBA bytes as a PAM file (TUPLTYPE RGB_ALPHA or RGB) for ImageMagick to read.
void WritePam(const std::string& path, int w, int h, const Bytes& rgba, bool withAlpha);

// ImageMagick's decode of a file: w x h RGBA, 8 bits; empty on failure.
Bytes MagickDecodeRgba(const std::string& path, int* w, int* h);
// The same with 16-bit samples, high byte kept.
Bytes MagickDecodeRgbaHigh16(const std::string& path, int* w, int* h);

}  // namespace testimg
}  // namespace kova

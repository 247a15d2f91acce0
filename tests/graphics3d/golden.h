// Golden-image helpers for the 3D tests: PNG read/write and a pixel comparison that reports
// how many pixels differ and the first one; --update-golden rewrites the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height);
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);
// True when the program was started with --update-golden.
bool UpdateGolden();
// Compares pixels (0x00RRGGBB, top byte ignored) with the golden file; on --update-golden
// writes it instead. Returns "" when equal, else a description of the difference.
std::string CompareGolden(const std::string& name, const uint32_t* pixels, int width, int height);

}  // namespace kova

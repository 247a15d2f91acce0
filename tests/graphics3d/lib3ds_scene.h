// A 3DS file written by lib3ds in the test, read back by lib3ds (the reference) and by our
// reader; and node matrices compared across the two readers' axes.
#pragma once

#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics3d/reader3ds.h"
#include "platform/platform.h"

namespace scene3ds {

// One file per test process: ctest runs the tests of a folder side by side.
inline std::string TempPath(const char* name) {
  return std::string(KOVA_BINARY_DIR) + "/outro3d_" + std::to_string(getpid()) + "_" + name;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  kova::platform::ReadHostFile(path, size_t(1) << 30, &bytes);
  return bytes;
}

// Saves f (and frees it), then loads the file with lib3ds into ref and with our reader into
// ours. Use with ASSERT_NO_FATAL_FAILURE.
struct Lib3dsPair {
  std::string path;
  std::vector<uint8_t> bytes;
  Lib3dsFile* ref = nullptr;
  kova::Reader3DS ours;

  void Load(Lib3dsFile* f, const char* name) {
    path = TempPath(name);
    ASSERT_TRUE(lib3ds_file_save(f, path.c_str()));
    lib3ds_file_free(f);
    bytes = ReadAll(path);
    ref = lib3ds_file_load(path.c_str());
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ours.load3ds(bytes.data(), bytes.size(), name), 1) << ours.lastError;
  }
  ~Lib3dsPair() {
    if (ref) lib3ds_file_free(ref);
    if (!path.empty()) std::remove(path.c_str());
  }
  int Mesh(const char* name) const {
    for (int i = 0; i < ours.meshCount; ++i)
      if (std::string(ours.meshes[i].name) == name) return i;
    return -1;
  }
  Lib3dsNode* Node(const char* name, Lib3dsNodeTypes type = LIB3DS_OBJECT_NODE) {
    return lib3ds_file_node_by_name(ref, name, type);
  }
};

// Our node matrix (Y up, rows: the images of the axes, then the translation) against lib3ds's
// (Z up, m[i]: the image of axis i, m[3]: the translation): ours[i][j] = theirs[P i][P j] with
// P exchanging the second and third axis. "" when every entry is within tolerance.
inline std::string NodeDifference(const float* node, const Lib3dsMatrix m, float tolerance) {
  static const int P[3] = {0, 2, 1};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      float theirs = m[i < 3 ? P[i] : 3][P[j]];
      float mine = node[3 * i + j];
      if (!(std::fabs(mine - theirs) <= tolerance))
        return "entry " + std::to_string(i) + "," + std::to_string(j) + ": ours " + std::to_string(mine) +
               ", lib3ds " + std::to_string(theirs);
    }
  return "";
}

}  // namespace scene3ds

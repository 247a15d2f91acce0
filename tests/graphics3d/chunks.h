// A tiny 3DS chunk writer for hand-made (and deliberately damaged) test files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ChunkWriter {
  std::vector<uint8_t> b;
  std::vector<size_t> open;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
  }
  void F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  void Begin(uint16_t id) {
    open.push_back(b.size());
    U16(id);
    U32(0);
  }
  void End() {
    size_t start = open.back();
    open.pop_back();
    uint32_t len = static_cast<uint32_t>(b.size() - start);
    for (int i = 0; i < 4; ++i) b[start + 2 + i] = (len >> (8 * i)) & 0xFF;
  }
  // Main chunk, version chunk and editor chunk with the mesh version at offset 28.
  void Start(uint8_t meshVersion = 3) {
    Begin(0x4D4D);
    Begin(0x0002);
    U32(3);
    End();
    Begin(0x3D3D);
    Begin(0x3D3E);
    U32(meshVersion);
    End();
  }
  // A keyframer node's header chunk: name, flags 0, parent number (-1: none).
  void NodeHeader(const std::string& name, int parent = -1) {
    Begin(0xB010);
    Str(name);
    U16(0);
    U16(0);
    U16(static_cast<uint16_t>(parent < 0 ? 0xFFFF : parent));
    End();
  }
  // The start of a key track chunk's data: flags 0, 8 unused bytes, the key count.
  void TrackStart(uint32_t keys) {
    for (int i = 0; i < 5; ++i) U16(0);
    U32(keys);
  }
  // A named object holding a triangle mesh: x, y, z per vertex, three vertex indices per face
  // (flags 0).
  void Mesh(const std::string& name, const std::vector<float>& xyz, const std::vector<uint16_t>& corners) {
    Begin(0x4000);
    Str(name);
    Begin(0x4100);
    Begin(0x4110);
    U16(static_cast<uint16_t>(xyz.size() / 3));
    for (float x : xyz) F(x);
    End();
    Begin(0x4120);
    U16(static_cast<uint16_t>(corners.size() / 3));
    for (size_t i = 0; i < corners.size(); ++i) {
      U16(corners[i]);
      if (i % 3 == 2) U16(0);
    }
    End();
    End();
    End();
  }
};

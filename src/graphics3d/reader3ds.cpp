// The 3DS reader: chunk walking, materials, meshes, lights, cameras and the keyframer's nodes.
#include "graphics3d/reader3ds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace kova {

namespace {

// The chunk ids the reader knows.
// The file, the editor part and the objects in it.
constexpr uint16_t kChunkMain = 0x4D4D, kChunkEditor = 0x3D3D, kChunkAmbient = 0x2100,
                   kChunkMaterial = 0xAFFF, kChunkObject = 0x4000, kChunkTriMesh = 0x4100,
                   kChunkLight = 0x4600, kChunkCamera = 0x4700, kChunkKeyframer = 0xB000;
// Colours (of materials and lights) and percentages.
constexpr uint16_t kChunkColourFloat = 0x0010;
// Materials take their colours from this three-byte form (ReadColour), while lights take theirs
// from the float form above (ReadLight).
constexpr uint16_t kChunkColour24 = 0x0011;
constexpr uint16_t kChunkPercentInt = 0x0030;
constexpr uint16_t kChunkPercentFloat = 0x0031;
// Inside a material.
constexpr uint16_t kChunkMatName = 0xA000;
constexpr uint16_t kChunkMatAmbient = 0xA010;
constexpr uint16_t kChunkMatDiffuse = 0xA020;
constexpr uint16_t kChunkMatSpecular = 0xA030;
constexpr uint16_t kChunkMatShininess = 0xA040;
constexpr uint16_t kChunkMatShininessStrength = 0xA041;
constexpr uint16_t kChunkMatTransparency = 0xA050;
constexpr uint16_t kChunkMatTransFalloff = 0xA052;
constexpr uint16_t kChunkMatReflectionBlur = 0xA053;
constexpr uint16_t kChunkMatTwoSided = 0xA081;
constexpr uint16_t kChunkMatAdditive = 0xA083;
constexpr uint16_t kChunkMatWire = 0xA085;
constexpr uint16_t kChunkMatSoft = 0xA08C;
constexpr uint16_t kChunkMatTextureMap = 0xA200;
constexpr uint16_t kChunkMatSpecularMap = 0xA204;
constexpr uint16_t kChunkMatOpacityMap = 0xA210;
constexpr uint16_t kChunkMatReflectionMap = 0xA220;
constexpr uint16_t kChunkMatBumpMap = 0xA230;
constexpr uint16_t kChunkMapName = 0xA300;
// Inside a triangle mesh, and the spotlight part of a light.
constexpr uint16_t kChunkVertices = 0x4110;
constexpr uint16_t kChunkFaces = 0x4120;
constexpr uint16_t kChunkFaceMaterial = 0x4130;
constexpr uint16_t kChunkMapping = 0x4140;
constexpr uint16_t kChunkMeshMatrix = 0x4160;
constexpr uint16_t kChunkSpotlight = 0x4610;
// The keyframer: node kinds, then what a node holds and its tracks.
constexpr uint16_t kChunkAmbientNode = 0xB001;
// The ids from here to kChunkSpotlightNode are consecutive, and IsNodeChunk tests them as one
// range. The ambient node just below the range is counted but gets no scene node.
constexpr uint16_t kChunkObjectNode = 0xB002;
constexpr uint16_t kChunkCameraNode = 0xB003;
constexpr uint16_t kChunkCameraTargetNode = 0xB004;
constexpr uint16_t kChunkLightNode = 0xB005;
constexpr uint16_t kChunkSpotTargetNode = 0xB006;
constexpr uint16_t kChunkSpotlightNode = 0xB007;
constexpr uint16_t kChunkFrames = 0xB008;
constexpr uint16_t kChunkNodeHeader = 0xB010;
constexpr uint16_t kChunkInstanceName = 0xB011;
constexpr uint16_t kChunkPivot = 0xB013;
constexpr uint16_t kChunkPositionTrack = 0xB020;
constexpr uint16_t kChunkRotationTrack = 0xB021;
constexpr uint16_t kChunkScaleTrack = 0xB022;
constexpr uint16_t kChunkFovTrack = 0xB023;
constexpr uint16_t kChunkRollTrack = 0xB024;
constexpr uint16_t kChunkColourTrack = 0xB025;
constexpr uint16_t kChunkMorphTrack = 0xB026;
constexpr uint16_t kChunkHotspotTrack = 0xB027;
constexpr uint16_t kChunkFalloffTrack = 0xB028;
constexpr uint16_t kChunkHideTrack = 0xB029;
constexpr uint16_t kChunkNodeId = 0xB030;

// Bounded little-endian reads over [p, end) of the buffer; a read past end sets ok = false
// and yields 0.
struct Cursor {
  // Borrowed start of the whole buffer. The positions below are offsets from it, not from the
  // chunk being read.
  const uint8_t* base;
  size_t p, end;
  bool ok = true;
  // Failure is sticky: after one short read every later read yields 0, so a caller may read a
  // group of fields and test ok once. Testing p > end first keeps the unsigned subtraction from
  // wrapping when a caller has moved p past the end.
  bool Have(size_t n) {
    if (!ok || p > end || end - p < n) {
      ok = false;
      return false;
    }
    return true;
  }
  uint16_t U16() {
    if (!Have(2)) return 0;
    uint16_t v = static_cast<uint16_t>(base[p] | (base[p + 1] << 8));
    p += 2;
    return v;
  }
  uint32_t U32() {
    if (!Have(4)) return 0;
    // The bytes are widened before the shifts, because shifting a promoted int by 24 could run
    // into its sign bit.
    uint32_t v = static_cast<uint32_t>(base[p]) | (static_cast<uint32_t>(base[p + 1]) << 8) |
                 (static_cast<uint32_t>(base[p + 2]) << 16) | (static_cast<uint32_t>(base[p + 3]) << 24);
    p += 4;
    return v;
  }
  // A NaN or infinity becomes 0 but leaves ok set, so callers take it as an ordinary value. Only a
  // read past the end counts as a failure.
  float F32() {
    uint32_t v = U32();
    float f;
    std::memcpy(&f, &v, 4);
    return std::isfinite(f) ? f : 0.0f;  // damaged numbers must not poison the scene
  }
  uint8_t U8() {
    if (!Have(1)) return 0;
    return base[p++];
  }
  // Zero-terminated string, cut to cap - 1 characters; the terminator must lie inside.
  void Str(char* out, size_t cap) {
    // Characters beyond the capacity are still consumed, so the next field is read from the right
    // place. With cap 4, "abcdef" is stored as "abc" and p ends up behind the terminator. The
    // output is terminated even when ok turns false; cap must be at least 1.
    size_t n = 0;
    while (ok && p < end && base[p]) {
      if (n + 1 < cap) out[n++] = static_cast<char>(base[p]);
      ++p;
    }
    if (p < end)
      ++p;
    else
      ok = false;
    out[n] = 0;
  }
};

// One chunk as offsets into the whole buffer: data is the first byte behind the 6-byte header and
// end is one past the last byte, nested chunks included.
struct Chunk {
  uint16_t id = 0;
  size_t data = 0, end = 0;
};

// Walks the sub-chunks of [pos, end); stops at a header that does not fit or whose length is
// below 6 or reaches past end.
struct Walker {
  const uint8_t* base;
  size_t pos, end;
  // Leaves c untouched when it returns false. The length in a header counts the header itself, so
  // the minimum of 6 guarantees progress and every walk ends. Moving by the full length skips
  // nested chunks, which need a walker of their own.
  bool Next(Chunk& c) {
    if (pos > end || end - pos < 6) return false;
    Cursor h{base, pos, end};
    uint16_t id = h.U16();
    uint32_t len = h.U32();
    if (len < 6 || len > end - pos) return false;
    c.id = id;
    c.data = pos + 6;
    c.end = pos + len;
    pos += len;
    return true;
  }
};

// Converts between the file's axis order and the scene's. Applying it twice restores the input, so
// each vector must pass through it exactly once.
void SwapYZ(float* v) {
  float t = v[1];
  v[1] = v[2];
  v[2] = t;
}

bool NameEquals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Compares after cutting the searched name at its first '.'.
bool NameEqualsCut(const char* record, const char* searched) {
  // Searching for "Lamp.Target" finds the record "Lamp". The lengths must agree too, so "Lamp01"
  // is not matched by its first four letters.
  const char* dot = std::strchr(searched, '.');
  size_t n = dot ? static_cast<size_t>(dot - searched) : std::strlen(searched);
  return std::strlen(record) == n && std::strncmp(record, searched, n) == 0;
}

// The name cut to cap - 1 characters, the rest of dst zeroed (as strncpy pads).
void CopyName(char* dst, size_t cap, const char* src) {
  // Stopping at cap - 1 leaves at least one zero byte, so the copy is always terminated. cap must
  // be at least 1.
  const size_t n = strnlen(src, cap - 1);
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, cap - n);
}

// A vector of length zero stays zero instead of turning into NaN, so degenerate faces end up with
// a zero normal.
void Normalise(float* v) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
}

// out = m^-1 (the adjugate over the determinant); false for a matrix too close to singular.
bool Invert3(const float m[3][3], float out[3][3]) {
  // The work is done in double, because products of three float entries could overflow or lose too
  // much precision in float.
  double a[3][3];
  double scale = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      a[i][j] = m[i][j];
      scale = std::fmax(scale, std::fabs(a[i][j]));
    }
  double c[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically gives each cofactor its sign without a separate factor. For
      // i = 0, j = 1 the result is a[1][2] * a[2][0] - a[1][0] * a[2][2], which is already the
      // negated minor.
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      c[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];  // cofactor of a[i][j]
    }
  double det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
  // A determinant grows with the cube of the entries, so the limit does too: 0.001 times the
  // identity has determinant 1e-9 against a limit of 1e-21 and is accepted. The negated comparison
  // also rejects NaN and the zero matrix.
  if (!(std::fabs(det) > 1e-12 * scale * scale * scale) || !std::isfinite(det)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Reading c with its indices exchanged gives the adjugate, which is the transposed cofactor
      // matrix.
      double v = c[j][i] / det;
      // The limit lies just under the largest float, so the cast below stays finite. Returning
      // here can leave out partly written; callers must not use it after false.
      if (!std::isfinite(v) || std::fabs(v) > 3e38) return false;
      out[i][j] = static_cast<float>(v);
    }
  return true;
}

}  // namespace

// Returns string literals, which the caller must not free. A code outside the list gives the
// default text instead of null.
const char* Error3DSText(int code) {
  switch (code) {
    case kErr3dsNoData: return "no data";
    case kErr3dsFormat: return "wrong file format";
    case kErr3dsVersion: return "wrong format version";
    case kErr3dsMesh: return "mesh read error";
    case kErr3dsTooLarge: return "scene too large";
    default: return "unknown error";
  }
}

// Working state of one load. The results go straight into the reader r, while base is borrowed and
// needed only during Load, since names and numbers are copied into the records.
struct Reader3DS::Impl {
  Reader3DS& r;
  const uint8_t* base;
  size_t size;

  // skip steps over the fixed fields that precede the sub-chunks, such as the 12 bytes of a
  // light's position. A skip beyond the chunk is held at its end and gives an empty walk.
  Walker Children(const Chunk& c, size_t skip = 0) const {
    return Walker{base, c.data + skip > c.end ? c.end : c.data + skip, c.end};
  }
  Cursor Data(const Chunk& c) const { return Cursor{base, c.data, c.end}; }
  bool Find(const Chunk& parent, uint16_t id, Chunk& out, size_t skip = 0) const {
    // The search starts from the front each time, so the order of chunks in the file does not
    // matter. The first match wins, and out is untouched when there is none.
    Walker w = Children(parent, skip);
    Chunk c;
    while (w.Next(c))
      if (c.id == id) {
        out = c;
        return true;
      }
    return false;
  }

  // Colour sub-chunk kChunkColour24 (three bytes) of a material colour chunk.
  void ReadColour(const Chunk& c, float* out) const {
    Chunk s;
    if (!Find(c, kChunkColour24, s)) return;
    Cursor d = Data(s);
    for (int i = 0; i < 3; ++i) {
      uint8_t b = d.U8();
      // Channels are stored one at a time, so a chunk that is cut short keeps the default for the
      // missing ones.
      if (!d.ok) return;
      // Maps 0..255 to 0..1; a byte of 51 gives 0.2.
      out[i] = b / 255.0f;
    }
  }
  // The first percentage sub-chunk of either form decides, and a damaged one ends the search as
  // well. In that case, or when there is none, out keeps the value it came with.
  void ReadPercent(const Chunk& c, float* out) const {
    Walker w = Children(c);
    Chunk s;
    while (w.Next(s)) {
      Cursor d = Data(s);
      if (s.id == kChunkPercentInt) {
        // The value is signed 16-bit, so 35 becomes 0.35 and the bit pattern 0xFFF6 becomes -0.1.
        int16_t v = static_cast<int16_t>(d.U16());
        if (d.ok) *out = static_cast<float>(v * 0.01);
        return;
      }
      if (s.id == kChunkPercentFloat) {
        float v = d.F32();
        if (d.ok) *out = static_cast<float>(v * 0.01);
        return;
      }
    }
  }
  void ReadMap(const Chunk& c, Map3DS& map, int flag, int32_t& flags) const {
    Chunk s;
    // Without a name the map is ignored and its flag stays clear, so a set flag means that
    // map.name has been written.
    if (!Find(c, kChunkMapName, s)) return;
    Cursor d = Data(s);
    d.Str(map.name, sizeof map.name);
    flags |= flag;
  }

  void ReadMaterial(const Chunk& c, Material3DS& m) const {
    // Sub-chunks may come in any order, and a repeated one overwrites the earlier value. The
    // two-sided, soft, wire and additive chunks count by their presence alone; their data is not
    // read.
    Walker w = Children(c);
    Chunk s;
    while (w.Next(s)) {
      Cursor d = Data(s);
      switch (s.id) {
        case kChunkMatName: d.Str(m.name, sizeof m.name); break;
        case kChunkMatAmbient: ReadColour(s, m.ambient); break;
        case kChunkMatDiffuse: ReadColour(s, m.diffuse); break;
        case kChunkMatSpecular: ReadColour(s, m.specular); break;
        case kChunkMatShininess: ReadPercent(s, &m.shininess); break;
        case kChunkMatShininessStrength: ReadPercent(s, &m.shininessStrength); break;
        case kChunkMatTransparency: ReadPercent(s, &m.transparency); break;
        case kChunkMatTransFalloff: ReadPercent(s, &m.transFalloff); break;
        case kChunkMatReflectionBlur: ReadPercent(s, &m.reflectionBlur); break;
        case kChunkMatTwoSided: m.flags |= k3dsMatTwoSided; break;
        case kChunkMatSoft: m.flags |= k3dsMatSoft; break;
        case kChunkMatWire: m.flags |= k3dsMatWire; break;
        case kChunkMatAdditive: m.flags |= k3dsMatAdditive; break;
        case kChunkMatTextureMap: ReadMap(s, m.texture, k3dsMatTextureMap, m.flags); break;
        case kChunkMatSpecularMap: ReadMap(s, m.specularMap, k3dsMatSpecularMap, m.flags); break;
        case kChunkMatReflectionMap: ReadMap(s, m.reflection, k3dsMatReflectionMap, m.flags); break;
        case kChunkMatOpacityMap: ReadMap(s, m.opacity, k3dsMatOpacityMap, m.flags); break;
        case kChunkMatBumpMap: ReadMap(s, m.bump, k3dsMatBumpMap, m.flags); break;
        default: break;
      }
    }
  }

  int FindMaterial(const char* name) const {
    // The search starts at 1 because entry 0 is the built-in default, which also serves as the
    // answer for an unknown name. It depends on materialCount, so Load must finish the materials
    // before it reads a mesh.
    for (int i = 1; i < r.materialCount; ++i)
      if (NameEquals(r.materials[i].name, name)) return i;
    return 0;
  }

  // One triangle mesh; false for a mesh that cannot be used.
  bool ReadMesh(const Chunk& c, const char* name) {
    // Vertices and faces are appended directly to the reader's shared arrays, but the mesh record
    // is added only at the end. A return of false therefore leaves appended entries without a
    // mesh, and Load then gives up the whole file.
    Mesh3DS mesh;
    CopyName(mesh.name, sizeof mesh.name, name);
    // Materials, meshes, lights and cameras draw from the same counter, so a number identifies one
    // object across all these kinds.
    mesh.number = r.objectNumber++;
    // Faces keep indices relative to their own mesh; this offset has to be added to reach the
    // shared vertex array.
    mesh.firstVertex = static_cast<int32_t>(r.vertices.size());
    mesh.firstFace = static_cast<int32_t>(r.faces.size());
    std::vector<float> mapping;  // (u, v) pairs of the last mapping chunk
    bool haveMapping = false, haveVertices = false, haveFaces = false;
    float file[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    bool haveMatrix = false;
    Walker w = Children(c);
    Chunk s;
    while (w.Next(s)) {
      Cursor d = Data(s);
      // Only the first vertex list of a mesh is taken, and likewise the first face list below.
      // WithinBounds counts the same first lists, so its totals hold for what is stored here.
      if (s.id == kChunkVertices && !haveVertices) {
        uint16_t n = d.U16();
        // Compares by division after the count has been consumed. Three vertices need 36 bytes:
        // with 35 left, 35 / 12 = 2 is below 3 and the mesh is refused before anything is
        // appended.
        if (!d.ok || (s.end - d.p) / 12 < n) return false;
        haveVertices = true;
        mesh.vertexCount = n;
        for (int i = 0; i < n; ++i) {
          Vertex3DS v;
          for (float& x : v.read) x = d.F32();
          SwapYZ(v.read);
          // Assumed unmapped until the pass over the finished faces finds a corner with texture
          // coordinates on this vertex.
          v.unmapped = 1;
          r.vertices.push_back(v);
        }
      } else if (s.id == kChunkMapping) {
        uint16_t n = d.U16();
        if (!d.ok || (s.end - d.p) / 8 < n) return false;
        // Two floats for each entry. A later mapping chunk replaces the earlier one completely.
        mapping.resize(2u * n);
        for (float& x : mapping) x = d.F32();
        haveMapping = true;
      } else if (s.id == kChunkMeshMatrix) {
        for (float& x : file) x = d.F32();
        if (!d.ok) return false;
        haveMatrix = true;
      } else if (s.id == kChunkFaces && !haveFaces) {
        uint16_t n = d.U16();
        if (!d.ok || (s.end - d.p) / 8 < n) return false;
        haveFaces = true;
        mesh.faceCount = n;
        for (int i = 0; i < n; ++i) {
          Face3DS f;
          for (int k = 0; k < 3; ++k) f.v[k] = d.U16();
          f.flags = d.U16();
          // The index this mesh will get when it is appended at the end, which holds because no
          // other mesh is added in between.
          f.mesh = static_cast<int32_t>(r.meshes.size());
          f.material = 0;
          // Coordinates are taken from the mapping read so far, so the mapping chunk has to
          // precede the face list to take effect.
          if (haveMapping) {
            for (int k = 0; k < 3; ++k) {
              size_t vi = static_cast<size_t>(f.v[k]);
              // The vertex index has not been checked yet, so it is tested against the mapping
              // itself. With 4 pairs (8 floats) index 3 reaches element 7 and is used, while index
              // 4 would need element 9 and is passed over.
              if (2 * vi + 1 < mapping.size()) {
                f.hasUV[k] = 1;
                f.uv[2 * k] = mapping[2 * vi];
                // The vertical coordinate is turned over, so 0.25 in the file is stored as 0.75.
                f.uv[2 * k + 1] = 1.0f - mapping[2 * vi + 1];
              }
            }
            // Needs the coordinates of all three corners, so it runs after the corner loop.
            WrapFix(f);
          }
          r.faces.push_back(f);
        }
        // Material groups follow the face data inside the face list.
        Walker g = Children(s, 2 + 8u * n);
        Chunk mg;
        while (g.Next(mg)) {
          if (mg.id != kChunkFaceMaterial) continue;
          Cursor gd = Data(mg);
          char mname[64];
          gd.Str(mname, sizeof mname);
          uint16_t count = gd.U16();
          // A group without a complete name and count is passed over, and its faces keep material
          // 0.
          if (!gd.ok) continue;
          int material = FindMaterial(mname);
          for (int i = 0; i < count; ++i) {
            uint16_t fi = gd.U16();
            // The stated count may exceed the data; the entries before the cut still apply.
            if (!gd.ok) break;
            // An index beyond the face list is ignored. When two groups name the same face, the
            // later one wins.
            if (fi < n) r.faces[mesh.firstFace + fi].material = material;
          }
        }
      }
    }
    // Every face must name vertices of its own mesh.
    for (int i = 0; i < mesh.faceCount; ++i) {
      // Checked after the walk because the face list may come before the vertex list. The code
      // below and ToObjectFrames index vertices without further tests and rely on this.
      Face3DS& f = r.faces[mesh.firstFace + i];
      for (int k = 0; k < 3; ++k)
        if (f.v[k] >= mesh.vertexCount) return false;
      // One mapped corner in any face is enough to mark the shared vertex as mapped.
      for (int k = 0; k < 3; ++k)
        if (f.hasUV[k]) r.vertices[mesh.firstVertex + f.v[k]].unmapped = 0;
    }
    if (haveMatrix) SetMeshMatrix(mesh, file);
    if (r.options & k3dsOptNormals) {
      // Normals are computed from the positions as read, before the mesh matrix is undone.
      // ToObjectFrames later turns them into the object's frame together with the vertices.
      Vertex3DS* v = r.vertices.data() + mesh.firstVertex;
      for (int i = 0; i < mesh.faceCount; ++i) {
        Face3DS& f = r.faces[mesh.firstFace + i];
        const float *a = v[f.v[0]].read, *b = v[f.v[1]].read, *cc = v[f.v[2]].read;
        float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float e2[3] = {cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]};
        // Cross product of the edges a-b and a-c. For a = (0,0,0), b = (1,0,0), c = (0,1,0) it
        // gives (0,0,1).
        f.normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
        f.normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
        f.normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
        // Made unit before it is added to the corners, so each face counts equally whatever its
        // area. A face without area contributes nothing.
        Normalise(f.normal);
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < 3; ++j) v[f.v[k]].normal[j] += f.normal[j];
      }
      for (int i = 0; i < mesh.vertexCount; ++i) {
        Normalise(v[i].normal);
        // Rounds down to steps of 0.00001, so 0.577354 becomes 0.57735 and -0.577354 becomes
        // -0.57736. The length is then only approximately 1.
        for (float& x : v[i].normal) x = std::floor(x * 100000.0f) * 0.00001f;
      }
    }
    mesh.isMesh = 1;
    r.meshes.push_back(mesh);
    return true;
  }

  static void WrapFix(Face3DS& f) {
    // Applies only to faces carrying flag 0x08 with coordinates at all three corners, since each
    // corner is compared with its neighbour.
    if (!(f.flags & 0x08) || !f.hasUV[0] || !f.hasUV[1] || !f.hasUV[2]) return;
    const int order[3][2] = {{1, 0}, {2, 1}, {0, 2}};  // (later, earlier)
    // The pairs are handled in sequence and see earlier corrections. With u = 0.95, 0.05, 0.97 the
    // first pair differs by -0.9, so the second corner becomes 1.05; the next differences are
    // -0.08 and -0.02 and nothing else moves. Only u is adjusted.
    for (const auto& o : order) {
      float diff = f.uv[2 * o[0]] - f.uv[2 * o[1]];
      if (std::fabs(diff) > 0.8125f) f.uv[2 * o[0]] += diff <= 0 ? 1.0f : -1.0f;
    }
  }

  // file: three axis rows, then the origin, in file axes.
  static void SetMeshMatrix(Mesh3DS& mesh, const float* file) {
    // The file stores axes as rows; after the transposition they are columns, so m takes object
    // coordinates to scene coordinates.
    float m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = file[3 * j + i];  // transposed
    float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A negative determinant means a mirrored mesh. Negating the first axis makes it positive, so
    // the matrix that is inverted below contains no reflection.
    if (det < 0)
      for (int i = 0; i < 3; ++i) m[i][0] = -m[i][0];
    // The origin gets the same exchange of y and z as the vertices, written out through the
    // indices 9, 11, 10.
    mesh.origin[0] = file[9];
    mesh.origin[1] = file[11];
    mesh.origin[2] = file[10];
    // Exchange the second and third rows and columns.
    for (int j = 0; j < 3; ++j) std::swap(m[1][j], m[2][j]);
    for (int i = 0; i < 3; ++i) std::swap(m[i][1], m[i][2]);
    // The general inverse: axes of any lengths and angles (a singular matrix gives the
    // identity).
    float inv[3][3];
    const bool ok = Invert3(m, inv);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mesh.matrix[3 * i + j] = ok ? inv[i][j] : (i == j ? 1.0f : 0.0f);
    // The translation stays zero because ToObjectFrames subtracts the origin before it applies the
    // matrix.
    mesh.matrix[9] = mesh.matrix[10] = mesh.matrix[11] = 0;
  }

  void ReadLight(const Chunk& c, const char* name) {
    Light3DS l;
    CopyName(l.name, sizeof l.name, name);
    l.number = r.objectNumber++;
    Cursor d = Data(c);
    for (float& x : l.position) x = d.F32();
    SwapYZ(l.position);
    // The position takes the first 12 bytes, and the sub-chunks begin behind it.
    Walker w = Children(c, 12);
    Chunk s;
    while (w.Next(s)) {
      Cursor sd = Data(s);
      if (s.id == kChunkColourFloat) {
        float col[3];
        for (float& x : col) x = sd.F32();
        // Copied as a whole after the check, so a cut colour leaves the light's default intact.
        if (sd.ok) std::memcpy(l.colour, col, sizeof col);
      } else if (s.id == kChunkSpotlight) {
        float t[3];
        for (float& x : t) x = sd.F32();
        // A complete target makes the light a spot even when the cone angles are missing; these
        // then keep their defaults.
        if (sd.ok) {
          SwapYZ(t);
          std::memcpy(l.target, t, sizeof t);
          l.spot = 1;
          // Hotspot and falloff cones in degrees (their tracks, when present, take over).
          float hotspot = sd.F32(), falloff = sd.F32();
          if (sd.ok) {
            l.hotspot = hotspot;
            l.falloff = falloff;
          }
        }
      }
    }
    r.lights.push_back(l);
  }

  void ReadCamera(const Chunk& c, const char* name) {
    Camera3DS cam;
    CopyName(cam.name, sizeof cam.name, name);
    cam.number = r.objectNumber++;
    Cursor d = Data(c);
    for (float& x : cam.position) x = d.F32();
    for (float& x : cam.target) x = d.F32();
    SwapYZ(cam.position);
    SwapYZ(cam.target);
    // The factor is pi / 180; angles are kept in radians from here on.
    cam.roll = d.F32() * 0.017453292f;
    // The lens in millimetres: a field of view of 2400 / lens degrees (45 without a lens);
    // a field-of-view track replaces it.
    float lens = d.F32();
    // A 48 mm lens gives 50 degrees, or about 0.873 radians. A missing lens value reads as 0 and
    // takes the 45-degree branch, which also avoids a division by zero.
    cam.fov = (lens > 0 ? 2400.0f / lens : 45.0f) * 0.017453292f;
    // The fixed fields fill 32 bytes and a 6-byte chunk header follows, which puts the two ranges
    // at 38. In a shorter camera chunk this start lies beyond the end, the read fails and the
    // defaults remain.
    Cursor range{base, c.data + 38, c.end};
    float nearRange = range.F32(), farRange = range.F32();
    if (range.ok) {
      cam.nearRange = nearRange;
      cam.farRange = farRange;
    }
    r.cameras.push_back(cam);
  }

  // The order of the steps matters. Meshes look up materials by name, keyframer nodes look up
  // meshes, cameras and lights through their final counts, and ToObjectFrames needs the pivots
  // that the keyframer supplies. Returns 0 on success, otherwise an error code.
  int Load(const uint8_t* buffer, size_t n) {
    base = buffer;
    size = n;
    if (n < 2 || buffer[0] != 'M' || buffer[1] != 'M') return kErr3dsFormat;
    // A buffer that ends before this byte counts as version 0 and is then subject to the same
    // minimum.
    int version = n > 28 ? buffer[28] : 0;
    if (version < r.minVersion) return kErr3dsVersion;
    r.meshVersion = version;
    // The main chunk: its length is trusted only as far as the buffer goes.
    Chunk main;
    main.id = kChunkMain;
    // With fewer than 6 bytes data and end coincide, so the searches below find an empty chunk.
    main.data = n < 6 ? n : 6;
    main.end = n;
    if (n >= 6) {
      Cursor h{base, 2, n};
      uint32_t len = h.U32();
      // The main chunk starts at offset 0, so its length is also its end. A length beyond the
      // buffer is ignored and everything present is searched.
      if (len >= 6 && len < n) main.end = len;
    }
    r.objectNumber = 0;

    Chunk editor;
    bool haveEditor = Find(main, kChunkEditor, editor);
    // Materials.
    r.materials.clear();
    // Entry 0 is filled before any file material, so a face with material 0 always has a valid
    // one.
    Material3DS def;
    CopyName(def.name, sizeof def.name, "default");
    def.flat = 0x00F0F0F0;
    for (int i = 0; i < 3; ++i) def.ambient[i] = def.diffuse[i] = def.specular[i] = 1.0f;
    r.materials.push_back(def);
    if (haveEditor) {
      Walker w = Children(editor);
      Chunk c;
      // The limit includes the default entry, leaving room for 1023 materials from the file. Faces
      // that name a later one fall back to the default.
      while (w.Next(c) && r.materials.size() < 1024) {
        if (c.id != kChunkMaterial) continue;
        Material3DS m;
        m.number = r.objectNumber++;
        ReadMaterial(c, m);
        r.materials.push_back(m);
      }
    }
    r.materialCount = static_cast<int32_t>(r.materials.size());
    if (!haveEditor) return kErr3dsMesh;

    // Must precede the object pass, which appends to the arrays without testing the totals again.
    if (!WithinBounds(editor)) return kErr3dsTooLarge;
    Chunk ambient;
    if (Find(editor, kChunkAmbient, ambient)) r.ambient[0] = r.ambient[1] = r.ambient[2] = 10;
    // Only a mesh can stop the walk. Lights and cameras are always stored, with zeros where their
    // data is cut short.
    bool meshesRead = ForEachObject(editor, [&](const Chunk& o, const char* name) {
      if (o.id == kChunkTriMesh) return ReadMesh(o, name);
      if (o.id == kChunkLight) ReadLight(o, name);
      if (o.id == kChunkCamera) ReadCamera(o, name);
      return true;
    });
    if (!meshesRead) return kErr3dsMesh;
    // The keyframer's searches for lights and cameras run up to these counts, so they have to be
    // set before it starts.
    r.meshCount = static_cast<int32_t>(r.meshes.size());
    r.lightCount = static_cast<int32_t>(r.lights.size());
    r.cameraCount = static_cast<int32_t>(r.cameras.size());

    Chunk kf;
    if (Find(main, kChunkKeyframer, kf)) {
      ReadKeyframer(kf);
    } else {
      r.startFrame = r.endFrame = 0;  // no animation: the scene as it stands, one frame
      r.frameCount = 1;
    }

    ToObjectFrames();
    return 0;
  }

  // Calls f(chunk, object name) for every sub-chunk of every named object of the editor
  // chunk, in file order, while f returns true; false when f stopped.
  template <typename F>
  bool ForEachObject(const Chunk& editor, F f) const {
    Walker w = Children(editor);
    Chunk c;
    while (w.Next(c)) {
      if (c.id != kChunkObject) continue;
      Cursor d = Data(c);
      char name[64];
      d.Str(name, sizeof name);
      if (!d.ok) continue;
      // The sub-chunks begin right behind the name's terminator: "Box01" gives a skip of 6. The
      // distance comes from the cursor, not from the name, which may have been cut to 63
      // characters.
      Walker ow = Children(c, d.p - c.data);
      Chunk o;
      while (ow.Next(o))
        if (!f(o, name)) return false;
    }
    return true;
  }

  // The vertices and faces the meshes would hold, counted before anything is read.
  bool WithinBounds(const Chunk& editor) const {
    // The sums are 64-bit, so many lists of up to 65535 entries cannot overflow them. The stated
    // counts are added without a check against the data; ReadMesh makes that check.
    int64_t vertices = 0, faces = 0;
    ForEachObject(editor, [&](const Chunk& o, const char*) {
      Chunk list;
      if (o.id == kChunkTriMesh && Find(o, kChunkVertices, list)) vertices += Data(list).U16();
      if (o.id == kChunkTriMesh && Find(o, kChunkFaces, list)) faces += Data(list).U16();
      return true;
    });
    return vertices <= kMax3dsVertices && faces <= kMax3dsFaces;
  }

  // ---- keyframer ----

  struct NodeHeader {
    char name[64] = {};
    // Dummies share the header name "$$$DUMMY", so this is what tells them apart.
    char instance[64] = {};
    uint32_t flags = 0;
    // 0xFFFF stands for no parent, in the file as well as here.
    uint16_t parent = 0xFFFF;
    int32_t id = -1;  // the kChunkNodeId id, -1 without one
    bool ok = false;
  };

  NodeHeader Header(const Chunk& node) const {
    NodeHeader h;
    Walker w = Children(node);
    Chunk s;
    while (w.Next(s)) {
      Cursor d = Data(s);
      if (s.id == kChunkNodeHeader) {
        d.Str(h.name, sizeof h.name);
        uint16_t f1 = d.U16(), f2 = d.U16();
        uint16_t parent = d.U16();
        if (d.ok) {
          // The two 16-bit fields form one value with the second in the upper half. The hidden bit
          // 0x800 therefore comes from the first.
          h.flags = f1 | (static_cast<uint32_t>(f2) << 16);
          h.parent = parent;
          h.ok = true;
        }
      } else if (s.id == kChunkInstanceName) {
        d.Str(h.instance, sizeof h.instance);
      } else if (s.id == kChunkNodeId) {
        // Read as unsigned 16-bit, so a real id is never negative and cannot be confused with the
        // -1 for none.
        uint16_t id = d.U16();
        if (d.ok) h.id = id;
      }
    }
    return h;
  }

  static bool IsNodeChunk(uint16_t id) { return id >= kChunkObjectNode && id <= kChunkSpotlightNode; }

  // Meshes are matched by their full name, whereas dummies, cameras and lights are searched with
  // the name cut at its first '.'. The first of several equal names is returned, -1 if none.
  int FindMeshIndex(const char* name) const {
    for (int i = 0; i < static_cast<int>(r.meshes.size()); ++i)
      if (NameEquals(r.meshes[i].name, name)) return i;
    return -1;
  }
  int FindDummy(const char* name) const {
    for (int i = 0; i < static_cast<int>(r.dummies.size()); ++i)
      if (NameEqualsCut(r.dummies[i].name, name)) return i;
    return -1;
  }
  int FindCamera(const char* name) const {
    for (int i = 0; i < r.cameraCount; ++i)
      if (NameEqualsCut(r.cameras[i].name, name)) return i;
    return -1;
  }
  int FindLight(const char* name) const {
    for (int i = 0; i < r.lightCount; ++i)
      if (NameEqualsCut(r.lights[i].name, name)) return i;
    return -1;
  }

  // A key track's header: flags (bit 1 repeat, with bit 0 loop), 8 unused bytes, the key
  // count (its low 16 bits). loop: 0 none, 1 repeat, 2 loop.
  static bool ReadTrackHeader(Cursor& d, int32_t* loop, uint32_t* count) {
    uint16_t flags = d.U16();
    // May move past the end of a short chunk; the next read notices this and fails.
    d.p += 8;
    *count = d.U32() & 0xFFFF;
    if (!d.ok) return false;
    *loop = (flags & 0x02) ? ((flags & 0x01) ? 2 : 1) : 0;
    return true;
  }

  // A key's frame and the spline values its flags say are present (tension, continuity,
  // bias, ease to, ease from; later flagged values are read and dropped).
  template <typename Key>
  static void ReadKeyHeader(Cursor& d, Key& k) {
    // Frames keep 16 bits and so lie in 0..65535.
    k.frame = static_cast<int32_t>(d.U32() & 0xFFFF);
    uint16_t spline = d.U16();
    float tcb[5] = {};
    // The values follow each other in bit order without gaps. Spline flags 0x0005 mean two floats,
    // tension and then bias. Values above bit 4 must still be consumed, or the key's own data
    // would be read from the wrong place.
    for (int b = 0; b < 16; ++b)
      if (spline & (1 << b)) {
        float v = d.F32();
        if (b < 5) tcb[b] = v;
      }
    // Tension, continuity and bias range over -1..1, the eases over 0..1.
    auto clamp = [](float v, float lo) { return std::fmax(lo, std::fmin(1.0f, v)); };
    k.tension = clamp(tcb[0], -1);
    k.continuity = clamp(tcb[1], -1);
    k.bias = clamp(tcb[2], -1);
    k.easeTo = clamp(tcb[3], 0);
    k.easeFrom = clamp(tcb[4], 0);
  }

  // Selects what follows a key header and where it goes: Vector and Colour fill value[1..3],
  // Vector with y and z exchanged; Scalar and Degrees fill value[0]; Rotation puts the angle in
  // value[0] and the axis behind it; Hide reads nothing.
  enum class TrackKind { Vector, Colour, Scalar, Degrees, Rotation, Hide };

  void ReadTrack(const Chunk& c, KeyTrack& track, TrackKind kind) {
    Cursor d = Data(c);
    uint32_t count = 0;
    if (!ReadTrackHeader(d, &track.loop, &count)) return;
    // A second chunk for the same track replaces the first. A track whose header is cut short
    // returns above and keeps its keys.
    track.keys.clear();
    // Hide keys store a frame and no state, so the state alternates: keys at frames 10, 20 and 30
    // become 1, 0 and 1.
    int hideValue = 1;
    for (uint32_t i = 0; i < count; ++i) {
      Key3DS k;
      ReadKeyHeader(d, k);
      switch (kind) {
        case TrackKind::Vector:
          for (int j = 1; j <= 3; ++j) k.value[j] = d.F32();
          SwapYZ(k.value + 1);
          break;
        case TrackKind::Colour:
          for (int j = 1; j <= 3; ++j) k.value[j] = d.F32();
          break;
        case TrackKind::Scalar: k.value[0] = d.F32(); break;
        case TrackKind::Degrees: k.value[0] = d.F32() * 0.017453292f; break;
        case TrackKind::Rotation:
          for (float& x : k.value) x = d.F32();
          break;
        case TrackKind::Hide:
          k.hide = hideValue;
          hideValue ^= 1;
          break;
      }
      // Tested before the key is stored, so a half-read key never enters the track. The keys
      // before it remain, which also limits a stated count larger than the data.
      if (!d.ok) break;
      track.keys.push_back(k);
      track.length = k.frame;
      // Keys can only extend the animation. The frames chunk was taken in the keyframer's first
      // pass, before any track, so it does not overwrite this.
      if (k.frame > r.endFrame) r.endFrame = k.frame;
    }
    if (kind == TrackKind::Rotation) {
      FinishRotation(track);
      SetupRotationTrack(track);
    } else if (kind != TrackKind::Hide) {
      SetupTrack(track);
    }
  }

  // File rotation keys (relative angle, axis in file order) become accumulated angles and
  // quaternions; a track of two keys gets a middle key.
  static void FinishRotation(KeyTrack& track) {
    auto& keys = track.keys;
    if (keys.size() == 2) {
      // These are copies because keys is replaced as a whole below.
      Key3DS k0 = keys[0], k1 = keys[1];
      Key3DS mid = k1;
      // Keys at frames 0 and 30 with a second angle of 90 degrees become three keys at 0, 15 and
      // 30 with angles of 45 for the last two, so the total turn is unchanged.
      mid.frame = k0.frame + ((k1.frame - k0.frame) >> 1);
      mid.value[0] = k1.value[0] * 0.5f;
      mid.value[2] = k1.value[2] - 0.00041f;
      mid.value[3] = k1.value[3] + 0.00041f;
      // Copied from the middle key so that both halves turn about the same, slightly shifted axis.
      Key3DS last = mid;
      last.frame = k1.frame;
      last.value[0] = k1.value[0] - mid.value[0];
      keys = {k0, mid, last};
    }
    float angle = 0;
    // Starts as the identity quaternion (w first) and carries the orientation reached so far from
    // key to key.
    float prev[4] = {1, 0, 0, 0};
    for (Key3DS& k : keys) {
      // Angles of damaged files are held to a million radians, so sums stay finite.
      float a = std::fmax(-1e6f, std::fmin(1e6f, k.value[0]));
      angle += a;
      // Changes the key in place, so this function may run only once on freshly read keys.
      SwapYZ(k.value + 1);
      float axis[3] = {k.value[1], k.value[2], k.value[3]};
      float l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      float rel[4] = {std::cos(a / 2), 0, 0, 0};
      k.turn = l > 0 ? a : 0;
      if (l > 0)
        for (int j = 0; j < 3; ++j) rel[1 + j] = std::sin(a / 2) * axis[j] / l;
      else
        rel[0] = 1;
      // rel x prev
      float q[4] = {rel[0] * prev[0] - rel[1] * prev[1] - rel[2] * prev[2] - rel[3] * prev[3],
                    rel[0] * prev[1] + rel[1] * prev[0] + rel[2] * prev[3] - rel[3] * prev[2],
                    rel[0] * prev[2] - rel[1] * prev[3] + rel[2] * prev[0] + rel[3] * prev[1],
                    rel[0] * prev[3] + rel[1] * prev[2] - rel[2] * prev[1] + rel[3] * prev[0]};
      // The new turn stands on the left and acts after the earlier ones. Two keys of 90 degrees
      // about one axis give w = 0.707 and then w = 0.5 - 0.5 = 0, a half turn.
      std::memcpy(k.quat, q, sizeof q);
      std::memcpy(prev, q, sizeof q);
      // Relative angles 0, 1, 1 become 0, 1, 2. The sum also keeps turns beyond a full circle,
      // which the quaternion cannot tell apart.
      k.value[0] = angle;
    }
  }

  void ReadMorph(const Chunk& c, MorphTrack& track) {
    Cursor d = Data(c);
    uint32_t count = 0;
    if (!ReadTrackHeader(d, &track.loop, &count)) return;
    track.keys.clear();
    for (uint32_t i = 0; i < count; ++i) {
      MorphKey3DS k;
      ReadKeyHeader(d, k);
      char name[64];
      d.Str(name, sizeof name);
      if (!d.ok) break;
      // Names are resolved to mesh indices here, which works because all meshes are read before
      // the keyframer. An unknown name gives -1 and the key is kept.
      k.target = FindMeshIndex(name);
      track.keys.push_back(k);
      track.length = k.frame;
      if (k.frame > r.endFrame) r.endFrame = k.frame;
    }
  }

  void ReadKeyframer(const Chunk& kf) {
    // First pass: nodes, with the id each has (its kChunkNodeId id, else its place among the
    // keyframer's node chunks) and the parent field of its header.
    std::vector<std::string> dummyNames;
    // ids, parentFields and r.nodes run in parallel: entry i of each describes the same node, so
    // all three grow together and only for nodes that are kept.
    std::vector<int32_t> ids;
    std::vector<uint16_t> parentFields;
    bool haveIds = false;
    int32_t chunkNumber = 0;
    Walker w = Children(kf);
    Chunk c;
    while (w.Next(c)) {
      if (c.id == kChunkFrames) {
        Cursor d = Data(c);
        uint32_t s = d.U32(), e = d.U32();
        if (d.ok) {
          r.startFrame = static_cast<int32_t>(s);
          r.endFrame = static_cast<int32_t>(e);
        }
        continue;
      }
      if (c.id == kChunkAmbientNode) {  // the ambient node: numbered, not animated here
        ++chunkNumber;
        continue;
      }
      if (!IsNodeChunk(c.id)) continue;
      // The number is taken before the header is checked, so a skipped node still uses one up and
      // later nodes keep their places. With an ambient node first, the next node chunk has place
      // 1.
      const int32_t place = chunkNumber++;
      NodeHeader h = Header(c);
      if (!h.ok) continue;
      SceneNode node;
      node.number = static_cast<int32_t>(r.nodes.size());
      switch (c.id) {
        case kChunkObjectNode:
          node.kind = kNodeMesh;
          if (NameEquals(h.name, "$$$DUMMY")) {
            node.dummy = 1;
            // The index of a dummy record that is created after this pass, once the number of
            // dummies is known.
            node.record = static_cast<int32_t>(dummyNames.size());
            dummyNames.push_back(h.instance);
          } else {
            node.record = FindMeshIndex(h.name);
            if (node.record >= 0) {
              Mesh3DS& m = r.meshes[node.record];
              // Set or cleared for each node, so the last node that names this mesh decides.
              if (h.flags & 0x800)
                m.flags |= k3dsMeshHidden;
              else
                m.flags &= ~k3dsMeshHidden;
            }
          }
          break;
        case kChunkCameraNode:
          node.kind = kNodeCamera;
          node.record = FindCamera(h.name);
          break;
        case kChunkCameraTargetNode:
          node.kind = kNodeCameraTarget;
          node.record = FindCamera(h.name);
          break;
        case kChunkLightNode:
        case kChunkSpotlightNode:
          node.kind = kNodeLight;
          node.record = FindLight(h.name);
          break;
        case kChunkSpotTargetNode:
          node.kind = kNodeSpotTarget;
          node.record = FindLight(h.name);
          break;
      }
      // A node whose object was not found is dropped. Children that refer to its id then find no
      // parent and become roots.
      if (node.record < 0) continue;
      if (h.id >= 0) haveIds = true;
      ids.push_back(h.id >= 0 ? h.id : place);
      parentFields.push_back(h.parent);
      r.nodes.push_back(node);
    }
    r.nodeCount = static_cast<int32_t>(r.nodes.size());
    r.dummies.resize(dummyNames.size());
    for (size_t i = 0; i < dummyNames.size(); ++i) {
      CopyName(r.dummies[i].name, sizeof r.dummies[i].name, dummyNames[i].c_str());
      // Dummies stand outside the shared object numbering.
      r.dummies[i].number = -1;
    }
    r.dummyCount = static_cast<int32_t>(r.dummies.size());
    // Must follow the resize above, because it writes the parent field of the dummy records.
    LinkNodes(ids, parentFields, haveIds);
    // Second pass: tracks.
    Walker w2 = Children(kf);
    while (w2.Next(c)) {
      if (!IsNodeChunk(c.id)) continue;
      // Headers are read again and objects found by name, so this pass does not depend on which
      // nodes the first one kept.
      NodeHeader h = Header(c);
      if (!h.ok) continue;
      Walker tw = Children(c);
      Chunk t;
      if (c.id == kChunkObjectNode) {
        bool dummy = NameEquals(h.name, "$$$DUMMY");
        int idx = dummy ? FindDummy(h.instance) : FindMeshIndex(h.name);
        if (idx < 0) continue;
        Mesh3DS& m = dummy ? r.dummies[idx] : r.meshes[idx];
        while (tw.Next(t)) {
          switch (t.id) {
            case kChunkPivot: {
              Cursor d = Data(t);
              float p[3];
              for (float& x : p) x = d.F32();
              // Stored as a whole or not at all. ToObjectFrames subtracts the pivot from the
              // mesh's vertices.
              if (d.ok) {
                SwapYZ(p);
                std::memcpy(m.pivot, p, sizeof p);
              }
              break;
            }
            case kChunkPositionTrack: ReadTrack(t, m.position, TrackKind::Vector); break;
            case kChunkRotationTrack: ReadTrack(t, m.rotation, TrackKind::Rotation); break;
            case kChunkScaleTrack: ReadTrack(t, m.scale, TrackKind::Vector); break;
            case kChunkMorphTrack: ReadMorph(t, m.morph); break;
            case kChunkHideTrack: ReadTrack(t, m.hide, TrackKind::Hide); break;
            default: break;
          }
        }
      } else if (c.id == kChunkCameraNode || c.id == kChunkCameraTargetNode) {
        int idx = FindCamera(h.name);
        if (idx < 0) continue;
        Camera3DS& cam = r.cameras[idx];
        while (tw.Next(t)) {
          // A camera and its target are separate nodes that share one record, and each has a
          // position track. The kind of node decides which of the two tracks is filled.
          if (t.id == kChunkPositionTrack)
            ReadTrack(t, c.id == kChunkCameraNode ? cam.positionTrack : cam.targetTrack, TrackKind::Vector);
          else if (c.id == kChunkCameraNode && t.id == kChunkFovTrack)
            ReadTrack(t, cam.fovTrack, TrackKind::Degrees);
          else if (c.id == kChunkCameraNode && t.id == kChunkRollTrack)
            ReadTrack(t, cam.rollTrack, TrackKind::Degrees);
        }
      } else {
        int idx = FindLight(h.name);
        if (idx < 0) continue;
        Light3DS& l = r.lights[idx];
        while (tw.Next(t)) {
          // As with cameras, the target's position track goes to its own field; the other tracks
          // of a target node are skipped.
          if (t.id == kChunkPositionTrack)
            ReadTrack(t, c.id == kChunkSpotTargetNode ? l.targetTrack : l.positionTrack, TrackKind::Vector);
          else if (c.id == kChunkSpotTargetNode)
            continue;
          else if (t.id == kChunkColourTrack)
            ReadTrack(t, l.colourTrack, TrackKind::Colour);
          else if (c.id == kChunkSpotlightNode && t.id == kChunkRollTrack)
            ReadTrack(t, l.rollTrack, TrackKind::Degrees);
          else if (c.id == kChunkSpotlightNode && t.id == kChunkHotspotTrack)
            ReadTrack(t, l.hotspotTrack, TrackKind::Scalar);
          else if (c.id == kChunkSpotlightNode && t.id == kChunkFalloffTrack)
            ReadTrack(t, l.falloffTrack, TrackKind::Scalar);
        }
      }
    }
    // Segment values come straight from the file: count in 64 bits, keep within 32.
    int64_t count = static_cast<int64_t>(r.endFrame) - r.startFrame + 1;
    r.frameCount = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, count)));
  }

  // Parents: a file that numbers its nodes names a parent by its id (the parent may come
  // later in the file); without ids a parent is the node of that number among those read
  // before. A link that would close a loop is dropped. Children are listed newest first, and
  // nodeOrder lists every parent before its children.
  void LinkNodes(const std::vector<int32_t>& ids, const std::vector<uint16_t>& parentFields, bool haveIds) {
    const int n = static_cast<int>(r.nodes.size());
    std::unordered_map<int32_t, int32_t> byId;
    // When several nodes carry the same id, emplace keeps the first of them.
    if (haveIds)
      for (int i = 0; i < n; ++i) byId.emplace(ids[i], i);
    std::vector<int32_t> parent(n, -1);
    for (int i = 0; i < n; ++i) {
      if (parentFields[i] == 0xFFFF) continue;
      // Set as soon as a node names a parent, even when the link is later found to be unusable.
      r.hierarchy = 1;
      r.options |= k3dsOptHierarchy;
      if (haveIds) {
        auto it = byId.find(parentFields[i]);
        // An unknown id, or a node naming itself, leaves the node a root.
        if (it != byId.end() && it->second != i) parent[i] = it->second;
      } else if (parentFields[i] < i) {
        // The parent always has a smaller index here, so links made without ids cannot form a
        // loop.
        parent[i] = parentFields[i];
      }
    }
    // Children lists in file order, then a walk from the roots; a node the walk cannot reach
    // sits on a loop: its link is cut and the walk goes on from it.
    auto build = [&] {
      // All links are reset first because build runs a second time after a loop has been cut.
      for (SceneNode& node : r.nodes) node.firstChild = node.nextSibling = -1;
      for (int i = 0; i < n; ++i) {
        r.nodes[i].parent = parent[i];
        if (parent[i] < 0) continue;
        // Each child goes to the front of the list: children 1, 2 and 3 of one node are listed as
        // 3, 2, 1.
        r.nodes[i].nextSibling = r.nodes[parent[i]].firstChild;
        r.nodes[parent[i]].firstChild = i;
      }
    };
    build();
    std::vector<char> seen(n, 0);
    r.nodeOrder.clear();
    auto walk = [&](int root) {
      // nodeOrder doubles as the queue of a breadth-first walk: it starts at the new root and
      // grows while it is read. This places each parent before its children, and the seen marks
      // stop the walk from circling.
      size_t at = r.nodeOrder.size();
      seen[root] = 1;
      r.nodeOrder.push_back(root);
      for (; at < r.nodeOrder.size(); ++at)
        for (int ch = r.nodes[r.nodeOrder[at]].firstChild; ch >= 0; ch = r.nodes[ch].nextSibling)
          if (!seen[ch]) {
            seen[ch] = 1;
            r.nodeOrder.push_back(ch);
          }
    };
    for (int i = 0; i < n; ++i)
      if (parent[i] < 0) walk(i);
    bool cut = false;
    // If nodes 1 and 2 name each other, neither is reached from a root. Node 1 loses its parent
    // and becomes a root, and the walk from it reaches node 2, whose link stays.
    for (int i = 0; i < n; ++i)
      if (!seen[i]) {
        parent[i] = -1;
        cut = true;
        walk(i);
      }
    // The child lists still hold the cut links, so they are made again from the corrected parents.
    if (cut) build();
    for (int i = 0; i < n; ++i) {
      // Records refer to a parent mesh by its object number, not by node index. A parent that is a
      // dummy, camera or light gives -1 here; the nodes themselves keep the actual link.
      int parentNumber = -1;
      if (parent[i] >= 0) {
        const SceneNode& p = r.nodes[parent[i]];
        if (p.kind == kNodeMesh && !p.dummy) parentNumber = r.meshes[p.record].number;
      }
      if (r.nodes[i].kind == kNodeMesh && r.nodes[i].dummy) {
        r.dummies[r.nodes[i].record].parent = parentNumber;
      } else if (parent[i] >= 0) {
        SetRecordParent(r.nodes[i], parentNumber);
      }
    }
  }

  // Cameras and spots hold two parents, one for the object and one for its target, as the two
  // nodes can hang from different places.
  void SetRecordParent(const SceneNode& node, int parentNumber) {
    if (node.kind == kNodeMesh) {
      if (!node.dummy) r.meshes[node.record].parent = parentNumber;
    } else if (node.kind == kNodeCamera) {
      r.cameras[node.record].parent = parentNumber;
    } else if (node.kind == kNodeCameraTarget) {
      r.cameras[node.record].targetParent = parentNumber;
    } else if (node.kind == kNodeLight) {
      r.lights[node.record].parent = parentNumber;
    } else if (node.kind == kNodeSpotTarget) {
      r.lights[node.record].targetParent = parentNumber;
    }
  }

  void ToObjectFrames() {
    // Needs the final matrix and pivot of each mesh, and may run only once for a load because it
    // changes the positions and normals in place.
    for (Mesh3DS& m : r.meshes) {
      const float* inv = m.matrix;
      // Normals turn with the inverse transpose of the vertices' matrix. For a rotation with
      // even scale that is the rotation itself once its columns are scaled to unit length, and
      // lengths are kept; axes of unequal lengths or angles also bend normals, which are then
      // made unit again.
      float a[3][3], fwd[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = inv[3 * i + j];
      // A matrix that cannot be inverted leaves the normals unturned.
      if (!Invert3(a, fwd))
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) fwd[i][j] = i == j ? 1.0f : 0.0f;
      float rot[9];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rot[3 * i + j] = fwd[j][i];
      float unit[9], len[3];
      std::memcpy(unit, rot, sizeof unit);
      for (int c = 0; c < 3; ++c) {
        float l = std::sqrt(rot[c] * rot[c] + rot[3 + c] * rot[3 + c] + rot[6 + c] * rot[6 + c]);
        len[c] = l;
        if (l > 0)
          for (int i = 0; i < 3; ++i) unit[3 * i + c] /= l;
      }
      // Compares the column lengths relative to the first, so the size of the scale does not
      // matter. An even scale of 2 gives three lengths of 2 and passes.
      bool conformal =
          std::fabs(len[1] - len[0]) <= 1e-5f * len[0] && std::fabs(len[2] - len[0]) <= 1e-5f * len[0];
      // Tests the column pairs 0-1, 1-2 and 2-0 for right angles and stops at the first that
      // fails.
      for (int c = 0; c < 3 && conformal; ++c) {
        int d = (c + 1) % 3;
        float dot = unit[c] * unit[d] + unit[3 + c] * unit[3 + d] + unit[6 + c] * unit[6 + d];
        conformal = std::fabs(dot) <= 1e-5f;
      }
      if (conformal) std::memcpy(rot, unit, sizeof rot);
      // in and out must not overlap, since the first result would overwrite an input still needed.
      // turnNormal therefore goes through a local array.
      auto apply = [](const float* M, const float* in, float* out) {
        for (int i = 0; i < 3; ++i) out[i] = M[3 * i] * in[0] + M[3 * i + 1] * in[1] + M[3 * i + 2] * in[2];
      };
      auto turnNormal = [&](float* n) {
        float out[3];
        apply(rot, n, out);
        if (!conformal) Normalise(out);
        std::memcpy(n, out, sizeof out);
      };
      for (int i = 0; i < m.vertexCount; ++i) {
        Vertex3DS& v = r.vertices[m.firstVertex + i];
        // The origin is given in scene axes and comes off before the matrix is applied; the pivot
        // is given in object axes and comes off after it. v.read is relative to the origin from
        // here on.
        for (int j = 0; j < 3; ++j) v.read[j] -= m.origin[j];
        apply(inv, v.read, v.pos);
        for (int j = 0; j < 3; ++j) v.pos[j] -= m.pivot[j];
        turnNormal(v.normal);
        // The morphed shape starts out equal to the shape at rest.
        std::memcpy(v.morphPos, v.pos, sizeof v.pos);
        std::memcpy(v.morphNormal, v.normal, sizeof v.normal);
      }
      for (int i = 0; i < m.faceCount; ++i) {
        Face3DS& f = r.faces[m.firstFace + i];
        turnNormal(f.normal);
        std::memcpy(f.morphNormal, f.normal, sizeof f.normal);
      }
      for (int j = 0; j < 3; ++j) {
        // The limits start crossed at 2^28 and -2^28, so the first vertex replaces both. A mesh
        // without vertices keeps a minimum above its maximum.
        m.boxMin[j] = 268435456.0f;
        m.boxMax[j] = -268435456.0f;
      }
      for (int i = 0; i < m.vertexCount; ++i) {
        const float* p = r.vertices[m.firstVertex + i].pos;
        for (int j = 0; j < 3; ++j) {
          // Two separate tests, because the first vertex has to set both limits.
          if (p[j] < m.boxMin[j]) m.boxMin[j] = p[j];
          if (p[j] > m.boxMax[j]) m.boxMax[j] = p[j];
        }
      }
    }
  }
};

Reader3DS::Reader3DS(void* allocator) : allocator_(allocator) {}

Reader3DS::~Reader3DS() = default;

int Reader3DS::load3ds(const void* buffer, size_t size, const char* name) {
  // A null buffer changes nothing but lastError; the stored file name stays as it was.
  if (!buffer) {
    lastError = kErr3dsNoData;
    return 0;
  }
  // Stored before the size check, so a refused or damaged file still leaves its name. A null name
  // is stored as an empty one.
  CopyName(fileName, sizeof fileName, name ? name : "");
  if (size > kMax3dsFileBytes) {
    lastError = kErr3dsTooLarge;
    return 0;
  }
  Impl impl{*this, static_cast<const uint8_t*>(buffer), size};
  int err = impl.Load(static_cast<const uint8_t*>(buffer), size);
  if (err) {
    // Records read before the error may remain in the reader, so its contents are meaningful only
    // after a return of 1. lastError is not cleared on success; the return value decides.
    lastError = err;
    return 0;
  }
  time0 = time1 = 0;
  framesPerSecond = 30.0f;
  SetFrame(0);
  return 1;
}

}  // namespace kova

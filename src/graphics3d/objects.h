// Companions of the tz3D engine: texture managers (named, owned texture handles), triangle
// lists (triangles sharing textures and flags, drawn in one call) and indexed models.
//
// Every operation takes the engine first; a null engine stands for a deleted one and is
// reported. Failures go through tz3DError and leave the objects unchanged.
#pragma once

#include <cstdint>

namespace kova {

class tz3D;

// Records which engine textures belong to one owner and finds them by name.
class tzTextureManagerBase {
 public:
  virtual int NewTexture(tz3D* e, const char* name, uint32_t* buffer, int width, int height, int flags) {
    return 0;
  }
  virtual int SetHotRegion(tz3D* e, int t, float x0, float y0, float x1, float y1) { return 0; }
  virtual int DelTexture(tz3D* e, int t) { return 0; }
  virtual int ReloadTexture(tz3D* e, int t, uint32_t* buffer) { return 0; }
  virtual int ReloadTexturePart(tz3D* e, int t, const uint32_t* src, int x, int y, int width, int height) {
    return 0;
  }
  virtual int FindTexture(tz3D* e, const char* name) { return 0; }
  virtual int GetTextureDim(tz3D* e, int t, int* width, int* height) { return 0; }
  virtual ~tzTextureManagerBase() = default;
};

class tzTextureManager : public tzTextureManagerBase {
 public:
  // ownedLength starts at the engine's slot capacity; id comes from the engine.
  tzTextureManager(int ownedLength, int32_t id);

  int NewTexture(tz3D* e, const char* name, uint32_t* buffer, int width, int height, int flags) override;
  int SetHotRegion(tz3D* e, int t, float x0, float y0, float x1, float y1) override;
  int DelTexture(tz3D* e, int t) override;
  int ReloadTexture(tz3D* e, int t, uint32_t* buffer) override;
  int ReloadTexturePart(tz3D* e, int t, const uint32_t* src, int x, int y, int width, int height) override;
  int FindTexture(tz3D* e, const char* name) override;
  int GetTextureDim(tz3D* e, int t, int* width, int* height) override;
  ~tzTextureManager() override;
  // Deletes every owned texture; 0 when e is null while textures are still owned.
  virtual int DeleteAllTextures(tz3D* e);

  int32_t Id() const { return id_; }
  int OwnedLength() const { return ownedLength_; }
  bool Owns(int t) const { return owned_ && t > 0 && t < ownedLength_ && owned_[t]; }

 private:
  // The shared handle checks; op names the operation in the messages.
  bool CheckHandle(tz3D* e, int t, const char* op, bool formatBadArgument);

  int32_t* owned_ = nullptr;
  int32_t ownedLength_ = 0;
  int32_t id_ = 0;

 public:
  tzTextureManager* next = nullptr;  // the engine's manager list
};

// One triangle of a list: poly, uv1, uv2, norm.
struct tzTriRecord {
  float poly[9];
  float uv1[6];
  float uv2[6];
  float norm[9];
};

struct tzTriListData {
  int32_t tex1 = 0, tex2 = 0;
  int32_t flags = 0;
  tzTriRecord* triangles = nullptr;  // owned, maxtris records
  int32_t maxtris = 0;
  int32_t count = 0;
};

class tzTriListBase {
 public:
  virtual int AddTri(tz3D* e, const float* poly, const float* uv1, const float* uv2, const float* norm) {
    return 0;
  }
  virtual int Finish(tz3D* e) { return 0; }
  virtual ~tzTriListBase() = default;
};

class tzTriListinternal {
 public:
  virtual ~tzTriListinternal() = default;
  virtual int AddTri(tz3D* e, const tzTriRecord* record) = 0;
  virtual int Render(tz3D* e) = 0;
  virtual int Finish(tz3D* e) = 0;
};

// The software engine's list: draws the records through TexturedTri.
class tzTriListinternalsoftware : public tzTriListinternal {
 public:
  explicit tzTriListinternalsoftware(tzTriListData** data) : data_(data) {}
  ~tzTriListinternalsoftware() override = default;
  int AddTri(tz3D* e, const tzTriRecord* record) override { return 1; }
  int Render(tz3D* e) override;
  int Finish(tz3D* e) override { return 1; }

 private:
  tzTriListData** data_;  // the list's data pointer, so the current data is always seen
};

class tzTriList : public tzTriListBase {
 public:
  tzTriList() = default;
  // Returns the new count, 0 on failure.
  int AddTri(tz3D* e, const float* poly, const float* uv1, const float* uv2, const float* norm) override;
  int Finish(tz3D* e) override;
  ~tzTriList() override;
  int Render(tz3D* e);

  int32_t id = -1;                // index in the engine's list table
  tzTriListData* data = nullptr;  // owned
  int32_t finished = 0;
  tzTriListinternal* internal = nullptr;  // owned
};

class tzModelBase {
 public:
  virtual ~tzModelBase() = default;
  virtual void CalcNormals() {}
};

// An indexed mesh; the caller fills the arrays and the counts.
class tzModel : public tzModelBase {
 public:
  tzModel(int maxVertices, int maxFaces);
  ~tzModel() override;
  // Area-weighted vertex normals from the faces, normalised.
  void CalcNormals() override;

  float* vertices = nullptr;  // maxVertices * 3
  float* normals = nullptr;   // maxVertices * 3
  float* uv1 = nullptr;       // maxVertices * 2
  float* uv2 = nullptr;       // maxVertices * 2
  uint32_t* faces = nullptr;  // maxFaces * 3 vertex indices
  int32_t vertexCount = 0;
  int32_t faceCount = 0;
  int32_t tex1 = 0, tex2 = 0;
  int32_t flags = 0;
  int32_t maxVertices = 0;
  int32_t maxFaces = 0;
};

}  // namespace kova

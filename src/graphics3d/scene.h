// The outro's scene: per-object drawing settings, scene materials with their generated and
// loaded textures (MaterialSet), the scene renderer rend3ds, the 3VS loader, and the
// process-wide scene objects that start-up creates.
//
// Contract: main thread only; every function here runs outside or inside a render block as
// noted. Texel buffers are 0x00RRGGBB rows, bottom row of a picture first. Nothing reports but
// load3vs ("Illegal 3VS-file") and the start-up entry points at the end of this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics3d/reader3ds.h"

namespace kova {

class tz3D;
class tzTextureManager;

struct MaterialTexture {
  int32_t texmode = 1;  // 0: flat base colour; otherwise a picture lit by the light map
  char bitmapName[512] = {};
  float blur = 0;
  int32_t baseColour = 0;
  int32_t specColour = 0;
  int32_t specPower = 4;
  int32_t diffColour = 0;
  int32_t diffPower = 2;
  float lightX = 0, lightY = 0;
  int32_t freeze = 0;
  int32_t handle = 0;          // engine texture once built
  uint32_t* pixels = nullptr;  // owned texel buffer once built
  int32_t state = 0;
  int32_t width = 64, height = 64;
};

struct SceneMaterial {
  MaterialTexture tex[2];
  int32_t useSecondTexture = 0;
  int32_t secondType = 0;  // 2 alpha; <= 0 added; > 0 subtracted
  int32_t trans = -1;      // 0 averaged, 1 additive, other opaque
  int32_t wire = 0;
  int32_t invertSecond = 0;
  char name[32] = {};
  int32_t twoSided = 0;
};
// A record with the defaults of both textures.
SceneMaterial DefaultSceneMaterial();

constexpr int kObjFaceNormals = 0x01, kObjWireOverlay = 0x02, kObjKeepSide = 0x04, kObjUseMapping = 0x08;

struct ObjectSettings {
  int32_t visible = 1;
  int32_t sprite = 0;
  float spriteW = 16.0f, spriteH = 16.0f;
  int32_t spriteVertex = 1;
  int32_t flags = 8;
};

// ---- texture helpers ----
int Pow2Up(int n);
int NearestPow2(int n);
// Size of a picture file that LoadJpeg can decode and whose extension is a picture's; 0 if not.
int ProbePicture(const char* name, int* width, int* height);
// 3x3 blur of the w x h picture inside a buffer of rows of rowLength texels.
void BlurPass(uint32_t* buffer, int rowLength, int w, int h);
// w x h light maps (malloc'd, caller frees); null without memory.
uint32_t* DiffuseMap(int w, int h, int32_t colour, int power, float lx, float ly);
uint32_t* SpecularMap(int w, int h, int32_t colour, int power, float lx, float ly);
void LightTexture(uint32_t* buffer, int w, int h, int rowLength, const MaterialTexture& t);
// Picture file as a Pow2Up(W) x Pow2Up(H) buffer padded with pad; null on failure.
uint32_t* LoadTexturePicture(const char* name, int W, int H, int32_t pad, int* outW, int* outH);
uint32_t* LoadMaterialTexture(const MaterialTexture& t, int W, int H, int lit, int* outW, int* outH);

class MaterialSet {
 public:
  MaterialSet() = default;
  ~MaterialSet();
  MaterialSet(const MaterialSet&) = delete;
  MaterialSet& operator=(const MaterialSet&) = delete;

  void SetTextureManager(tzTextureManager* m) { textures_ = m; }
  int ResizeMaterials(tz3D* engine, int n);
  SceneMaterial GetMaterial(int i) const;
  void SetMaterial(int i, const SceneMaterial& r);
  static void AutoSizeTextures(SceneMaterial& r);
  int BuildAllTextures(tz3D* engine);
  int BuildMaterialTextures(tz3D* engine, int i, const SceneMaterial& r);
  void DeleteMaterialTextures(tz3D* engine, int i);
  void DeleteAllMaterialTextures(tz3D* engine);
  static SceneMaterial MaterialFrom3DS(const Reader3DS& reader, int k);
  // Frees every record (textures first); the set is empty afterwards.
  void Clear(tz3D* engine);

  int Count() const { return count_; }
  SceneMaterial** Materials() const { return records_; }
  // The screen texture: its handle and buffer (the work block) are shared by every material
  // that shows it and are released by their owner, never by the set.
  void SetScreenTexture(int handle, const void* buffer) {
    screenHandle_ = handle;
    foreign_ = buffer;
  }

 private:
  int32_t count_ = 0;
  tzTextureManager* textures_ = nullptr;
  SceneMaterial** records_ = nullptr;
  const void* foreign_ = nullptr;
  int32_t screenHandle_ = 0;
};

class rend3ds {
 public:
  rend3ds() = default;
  ~rend3ds();
  rend3ds(const rend3ds&) = delete;
  rend3ds& operator=(const rend3ds&) = delete;

  int ImportScene(tz3D* engine, Reader3DS* reader, const ObjectSettings* settings, int count);
  float SetSceneScale(float scale);
  void SetSceneCamera(tz3D* engine, Reader3DS* reader, int camera, float factor, const float* extra);
  // Inside a render block. 1 when drawn; 0 when the counts do not match the reader's. With
  // `stop`, asked after every kStopCheckFaces faces drawn: when it answers true the rest of the
  // frame is left undrawn and the answer is 2.
  static constexpr int kStopCheckFaces = 64;
  int RenderScene(tz3D* engine, Reader3DS* reader, SceneMaterial** materials, int materialCount,
                  const ObjectSettings* settings, int objectCount, bool (*stop)() = nullptr);

  const float* Extents() const { return extents_; }
  float Scale() const { return scale_; }

 private:
  struct Entry {
    int32_t face, mesh, object;
    float key;
  };
  void DrawFace(tz3D* engine, const Reader3DS* reader, const Entry& e);
  void DrawSprites(tz3D* engine, const Reader3DS* reader, const Entry& e);

  Entry* sorted_ = nullptr;
  int32_t sortedCount_ = 0;
  Entry* late_ = nullptr;
  int32_t lateCount_ = 0;
  int32_t capacity_ = 0;
  SceneMaterial** materials_ = nullptr;
  const ObjectSettings* settings_ = nullptr;
  float extents_[3] = {};
  float scale_ = 1.0f;
};

// The node matrix of a 3DS node or view matrix (12 floats) as a 4 x 4 engine matrix.
void NodeMatrix4(const float* node, float* m);

// ---- the process-wide scene objects ----

struct OutroSceneObjects {
  tz3D* engine = nullptr;                // not owned
  tzTextureManager* textures = nullptr;  // not owned
  void* workBlock = nullptr;             // 512 KiB, not owned
  Reader3DS* reader = nullptr;
  rend3ds* renderer = nullptr;
  ObjectSettings* settings = nullptr;
  int32_t settingsCount = 0;
  MaterialSet* materials = nullptr;
  int32_t screenTexture = 0;  // "##kova##" engine texture, 0 if none
  int32_t loaded = 0;         // a scene was loaded
};
extern OutroSceneObjects OutroScene;  // created and freed by start-up

// Loads the 3VS file into OutroScene's material set and object settings; 1 or 0.
int load3vs(const char* name);

// Start-up entry points, true when done (each reports its own fatal message with ReportException):
// Creates the 3DS reader and the scene renderer on the given engine, texture manager and
// 512 KiB work block: "- failed creating p3DS!", "- failed creating rend3ds!".
bool CreateOutroScene(tz3D* engine, tzTextureManager* textures, void* workBlock);
// load3ds of a file already read into memory, then the object settings, the import and the
// material set: "- load3ds failed!", "- 3ds import failed: out of mem", "- 3ds import failed!";
// false without a message if the material set cannot be sized.
bool LoadOutroScene(const void* buffer, size_t size, const char* name);
// load3vs: "- load3vs failed!".
bool LoadOutroSettings(const char* name);
// Frees everything CreateOutroScene and LoadOutroScene made (engine textures first); safe
// half-way and twice. Call before the texture manager and the engine are destroyed.
void FreeOutroScene();

// Every global of the 3D library back to its start: FreeOutroScene (so its engine must still
// live), the error log, the fog, the context ids and selection, tz3DsoftCpuOverride (tests).
void ResetGraphics3d();

}  // namespace kova

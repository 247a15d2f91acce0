// The tz3D engine: error reporter, texture table, matrices, cameras, render blocks, and the
// software engine tz3Dsoftware that draws through the rasteriser into 32-bit pictures.
//
// Contract:
// - Single-threaded: every operation runs on the caller's thread. Only the error reporter is
//   shared by all engine objects (reports are serialised).
// - Nothing throws. A failing operation calls tz3DError exactly once with its own message and
//   returns its failure value (0, null or nothing); the error code is sticky process-wide.
// - Pictures and textures are arrays of 32-bit pixels 0x00RRGGBB without row padding. The
//   rasteriser may use the top byte of target pixels as scratch.
// - Matrices are 16 floats, row-major (M[r][c] at 4r + c), points are row vectors, the
//   translation is row 3. Camera space looks along +z; screen y grows downwards with camera y.
// - Only one render block may be open at a time in the whole process.
#pragma once

#include <cstdint>

#include "graphics3d/objects.h"
#include "graphics3d/rasteriser.h"

namespace kova {

// TexturedTri mode flags (also the flags of triangle lists and models).
constexpr int TRI_AVERAGE = 0x0001;      // texture 1 averaged with the target
constexpr int TRI_ADDITIVE = 0x0002;     // texture 1 added with saturation, depth not written
constexpr int TRI_CMULTIADD = 0x0004;    // texture 1, then texture 2 added with saturation
constexpr int TRI_CMULTISUBB = 0x0008;   // texture 1, then texture 2 subtracted with saturation
constexpr int TRI_WIRE = 0x0010;         // anti-aliased edges in the colour of texel 0 of texture 1
constexpr int TRI_CMULTIALPHA = 0x0020;  // texture 1 over the target by the alpha texture 2
constexpr int TRI_TWOSIDED = 0x0100;     // draw both sides
constexpr int TRI_BACKSIDE = 0x0200;     // draw the other side only
constexpr int TRI_ENVMAP1 = 0x0800;      // texture 1 coordinates from the vertex normals
constexpr int TRI_ENVMAP2 = 0x1000;      // texture 2 coordinates from the vertex normals
// The flags that make a triangle use texture 2.
constexpr int kTriUsesTexture2 = TRI_CMULTIADD | TRI_CMULTISUBB | TRI_CMULTIALPHA;

constexpr int SPRITE_ADDITIVE = 1024;  // the one Sprite3D mode that draws

constexpr int TEXFORMAT_STANDARD = 1;
constexpr int TEXFORMAT_ALPHA = 2;  // alpha in the blue byte

// Built-in texture (handle 0) and table limits.
constexpr int kBuiltinTextureSize = 64;
constexpr int kMaxTriLists = 10000;
constexpr int kInitialTextureCapacity = 64;
constexpr int kErrorLogSize = 1024;

// ---- Error reporter (shared by the whole subsystem) ----

// Records code (when non-zero) as the last error and appends "%i: %s | %s\r\n" (code, its
// text, message) to the log unless the line would bring the log to 1024 bytes (with 74 bytes
// of reserve). Thread-safe.
void tz3DError(int code, const char* message);
// tz3DError with a printf-style message (at most 255 characters are kept).
void tz3DErrorF(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The last non-zero code reported, 0 if none ever was.
int32_t tz3DGetLastError();
// The NUL-terminated error log.
const char* tz3DGetErrorLog();
// The table text of a code (code 15's text for codes outside 0..15).
const char* tz3DErrorText(int code);
// Tests only: forget the last code and empty the log.
void tz3DResetErrors();

// ---- Objects of the engine (texture managers, triangle lists, models) ----
class tzTextureManager;
class tzTriList;
class tzTriListinternal;
class tzModel;
struct tzTriListData;

// One entry of the texture table.
struct TextureSlot {
  uint32_t* pixels = nullptr;  // texels the rasteriser reads; null marks a free slot
  uint32_t* buffer = nullptr;  // the buffer given at creation (never freed by the engine)
  char name[32] = {};
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  float hotX0 = 0, hotY0 = 0, hotX1 = 1, hotY1 = 1;
};

// The engine base: validates and keeps state, draws nothing.
class tz3D {
 public:
  tz3D(int width, int height);

  // The 49 virtual operations, in slot order.
  virtual int SetZoom(float zoom);
  virtual int IsRendering();
  virtual int TexturedTri(const float* poly, const float* uv1, const float* uv2, int tex1, int tex2,
                          int flags);
  virtual int TexturedTri(const float* poly, const float* uv1, const float* uv2, const float* norm, int tex1,
                          int tex2, int flags);
  virtual int Sprite3D(const float* coord, float width, float height, int tex, int mode);
  virtual int SetCamera(const float* pos, float angleY, float angleX, float angleZ);
  virtual int SetCameraLookAt(const float* eye, const float* target, const float* up);
  virtual int SetCamMatrix(const float* m);
  virtual int GetCamMatrix(float* m);
  virtual int SetWorldMatrix(const float* m);
  virtual int GetWorldMatrix(float* m);
  virtual int Transform(float* out, const float* in);
  virtual int TransformNormal(float* out, const float* in);
  virtual void CreateIdentityMatrix(float* m);
  virtual void MulMatrix(float* out, const float* a, const float* b);
  virtual void CreateTranslationMatrix(float* m, const float* v);
  virtual void CreateAxisRotMatrix(float* m, float angle, int axis);
  virtual void CreateLineRotMatrix(float* m, float angle, const float* point, const float* dir);
  virtual void CreateScaleMatrix(float* m, float s);
  virtual void NormalizeVector(float* v);
  virtual void CrossProduct(float* out, const float* a, const float* b);
  virtual float DotProduct(const float* a, const float* b);
  virtual void AddVector(float* a, const float* b);
  virtual void SubVector(float* a, const float* b);
  virtual tzTextureManager* CreateTextureManager();
  virtual int DestroyTextureManager(tzTextureManager* m);
  virtual tzTriList* CreateTriList(int tex1, int tex2, int flags, int maxtris);
  virtual int DestroyTriList(tzTriList* l);
  virtual int RenderTriList(tzTriList* l);
  virtual tzModel* CreateModel(int maxVertices, int maxFaces);
  virtual int RenderModel(tzModel* model);
  virtual int EnableFog(float start, float end, uint32_t colour);
  virtual int DisableFog();
  virtual ~tz3D();
  virtual void ReservedA(int value);
  virtual void ReservedB(int value);
  virtual void* GetInfoBlock();
  virtual int DirectNewTexture(const char* name, uint32_t* buffer, int width, int height, int flags);
  virtual int DirectDelTexture(int t);
  virtual int DirectReloadTexture(int t, uint32_t* buffer);
  virtual int DirectReloadTexturePart(int t, const uint32_t* src, int x, int y, int width, int height);
  virtual int DirectSetHotRegion(int t, float x0, float y0, float x1, float y1);
  virtual int StartRender(uint32_t* screen, const uint32_t* source, int width, int height);
  virtual int StartRenderColorBack(uint32_t* screen, uint32_t colour, int width, int height);
  virtual int StartRenderNoBack(uint32_t* screen, int width, int height);
  virtual int ContinueRender(uint32_t* screen, const uint32_t* source, int width, int height);
  virtual int EndRender();
  virtual int EndRenderNoCopy();
  virtual tzTriListinternal* CreateInternalTriList(tzTriListData** listData);

  // Non-virtual helpers.
  int DirectGetTextureDim(int t, int* width, int* height);
  int RegisterTriList(tzTriList* l);  // id, or -1 when the table is full
  int UnregisterTriList(int id);      // 1, or 0 for an unknown id

  // Read access for the rest of the subsystem and for tests.
  int IsInitialized() const { return initialized_; }
  int TextureCount() const { return slotsInUse_; }  // slots in use
  int TextureCapacity() const { return slotCapacity_; }
  const TextureSlot* Slot(int t) const;  // null outside the slots in use
  int TriListCount() const { return triListCount_; }
  tzTriList* TriListAt(int i) const { return i >= 0 && i < triListCount_ ? triLists_[i] : nullptr; }
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }
  const float* CombinedMatrix() const { return combined_; }
  const float* NormalMatrix() const { return normal_; }
  const float* ColumnLengths() const { return columnLength_; }

 protected:
  // The bookkeeping of a block start (null checks, target and source).
  int BaseBlockStart(const char* screenNullMessage, const char* sourceNullMessage, uint32_t* screen,
                     const uint32_t* source);
  void RecomputeMatrices();
  bool SlotValid(int t) const { return t >= 0 && t < slotsInUse_ && slots_[t].pixels; }

  uint32_t* target_ = nullptr;
  const uint32_t* source_ = nullptr;
  int32_t maxWidth_ = 0;
  int32_t maxHeight_ = 0;
  float camera_[16];
  float world_[16];
  float normal_[16];
  float columnLength_[3];
  float combined_[16];
  int initialized_ = 0;
  int rendering_ = 0;
  uint32_t* builtin_ = nullptr;
  tzTextureManager* managers_ = nullptr;
  int32_t nextManagerId_ = 42;
  tzTriList** triLists_ = nullptr;
  int triListCount_ = 0;
  int slotsInUse_ = 0;
  int slotCapacity_ = 0;
  TextureSlot* slots_ = nullptr;
  bool baseOk_ = false;  // the base construction completed

  friend class tzTextureManager;
};

// The software engine: draws through the rasteriser into the block's picture.
class tz3Dsoftware : public tz3D {
 public:
  tz3Dsoftware(int width, int height, int flipSides);
  ~tz3Dsoftware() override;

  int SetZoom(float zoom) override;
  int TexturedTri(const float* poly, const float* uv1, const float* uv2, int tex1, int tex2,
                  int flags) override;
  int TexturedTri(const float* poly, const float* uv1, const float* uv2, const float* norm, int tex1,
                  int tex2, int flags) override;
  int Sprite3D(const float* coord, float width, float height, int tex, int mode) override;
  int RenderModel(tzModel* model) override;
  int EnableFog(float start, float end, uint32_t colour) override;
  int DisableFog() override;
  int DirectNewTexture(const char* name, uint32_t* buffer, int width, int height, int flags) override;
  int DirectDelTexture(int t) override;
  int DirectReloadTexture(int t, uint32_t* buffer) override;
  int DirectReloadTexturePart(int t, const uint32_t* src, int x, int y, int width, int height) override;
  int StartRender(uint32_t* screen, const uint32_t* source, int width, int height) override;
  int StartRenderColorBack(uint32_t* screen, uint32_t colour, int width, int height) override;
  int StartRenderNoBack(uint32_t* screen, int width, int height) override;
  int ContinueRender(uint32_t* screen, const uint32_t* source, int width, int height) override;
  int EndRender() override;
  int EndRenderNoCopy() override;
  tzTriListinternal* CreateInternalTriList(tzTriListData** listData) override;

  tzSoftContext& Context() { return context_; }
  float Zoom() const { return zoom_; }
  int FlipSides() const { return flipSides_; }

 private:
  int BlockPrologue(int kind, uint32_t* screen, int width, int height);
  int DrawTri(const float* poly, const float* uv1, const float* uv2, const float* norm, int tex1, int tex2,
              int flags);

  tzSoftContext context_;
  float zoom_ = 1.0f;
  int flipSides_ = 0;
};

// Fills a 64 x 64 buffer with the built-in soft light map.
void MakeBuiltinTexture(uint32_t* texels);

}  // namespace kova

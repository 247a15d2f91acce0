// The tz3D engine base: construction, texture table, matrices, cameras, managers and lists.
#include "graphics3d/engine.h"

#include <strings.h>
#include <cmath>
#include <cstring>
#include <new>

namespace kova {

namespace {

// The "not initialized" check of the base class.
bool NotInit(const tz3D* e, const char* op) {
  // The base constructor leaves initialized_ at 0, so an object refuses the guarded operations
  // until a derived class sets the flag.
  if (e->IsInitialized()) return false;
  tz3DErrorF(8, "illegal call to tz3D::%s, tz3D not initialized", op);
  return true;
}

void Identity(float* m) {
  // The multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out = b * a (apply b first, then a); out must not alias.
void Mul(float* out, const float* a, const float* b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += b[4 * r + k] * a[4 * k + c];
      out[4 * r + c] = s;
    }
}

}  // namespace

// Combines two round highlights of radius 32 texels, one centred at column 48, row 38 (A) and one
// at column 18, row 58 (B). Red follows A, green follows B, and blue follows the square of their
// sum; c / 10 and r / 10 add a slight ramp.
void MakeBuiltinTexture(uint32_t* texels) {
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) {
      double Y = 58 - r, X = 18 - c;
      double a = 1.0 - std::sqrt((X + 30) * (X + 30) + (Y - 20) * (Y - 20)) / 32.0;
      // The even power makes A rise again beyond the radius: at the top left texel a is about
      // -0.91 and A about 178. The cube used for B keeps its sign and goes negative there instead.
      double A = a * a * a * a * 256.0;
      float b = static_cast<float>(1.0 - std::sqrt(X * X + Y * Y) / 32.0);
      float B = static_cast<float>(static_cast<double>(b) * b * b * 256.0);
      long R = static_cast<long>(std::trunc(A + 30)) + c / 10;
      long G = static_cast<long>(std::trunc(B + 30.0f));
      long t = static_cast<long>(std::trunc(A + B + 30));
      long Bl = t * t / 256 + r / 10;
      // Both ends are needed: at a highlight's centre the sum reaches 286, and far from B's centre
      // green falls below 0.
      auto clamp = [](long v) { return v < 0 ? 0L : (v > 255 ? 255L : v); };
      texels[r * 64 + c] = static_cast<uint32_t>((clamp(R) << 16) | (clamp(G) << 8) | clamp(Bl));
    }
  }
}

// Since nothing throws, a failed step reports its error and returns early with baseOk_ still
// false. The members' default values keep the destructor workable after any of these returns.
tz3D::tz3D(int width, int height) {
  initialized_ = 0;
  rendering_ = 0;
  managers_ = nullptr;
  triListCount_ = 0;
  nextManagerId_ = 42;
  slotsInUse_ = 0;
  slotCapacity_ = kInitialTextureCapacity;
  Identity(camera_);
  Identity(world_);
  // Both input matrices must be set before this, as it derives combined_, normal_ and
  // columnLength_ from them.
  RecomputeMatrices();
  triLists_ = new (std::nothrow) tzTriList*[kMaxTriLists];
  slots_ = new (std::nothrow) TextureSlot[kInitialTextureCapacity];
  if (!slots_ || !triLists_) {
    tz3DError(1, "Out of memory for texture handles in tz3D::tz3D");
    return;
  }
  if (width < 2 || height < 2) {
    tz3DError(10, "illegal screen width/height in tz3D::tz3D");
    return;
  }
  if ((width & 1) || (height & 1)) {
    tz3DErrorF(10, "odd screen dimension in tz3D::tz3D (%i x %i)", width, height);
    return;
  }
  target_ = nullptr;
  source_ = nullptr;
  maxWidth_ = width;
  maxHeight_ = height;
  builtin_ = new (std::nothrow) uint32_t[kBuiltinTextureSize * kBuiltinTextureSize];
  if (!builtin_) {
    tz3DError(1, "Out of memory in tz3D::tz3D");
    return;
  }
  MakeBuiltinTexture(builtin_);
  // The built-in texture goes into slot 0 without raising slotsInUse_, so Slot(0) returns null
  // until the count covers it.
  TextureSlot& s = slots_[0];
  s.pixels = builtin_;
  s.buffer = builtin_;
  s.width = kBuiltinTextureSize;
  s.height = kBuiltinTextureSize;
  s.format = TEXFORMAT_STANDARD;
  // Reached only when every allocation and size check above has passed.
  baseOk_ = true;
}

// Managers go first, then triangle lists, and the tables last, because the destroy calls still use
// the tables. Virtual calls made from here run the tz3D versions, since the derived part is
// already gone.
tz3D::~tz3D() {
  delete[] builtin_;
  builtin_ = nullptr;
  // Slot 0 pointed at the texels just freed, so it is emptied before anything else can look at the
  // table.
  if (slots_) slots_[0] = TextureSlot();
  bool ok = true;
  while (managers_) {
    if (!DestroyTextureManager(managers_)) {
      tz3DError(13, "couldn't destroy texture manager in tz3D::~tz3D");
      ok = false;
      break;
    }
  }
  while (ok && triListCount_ > 0) {
    // Unregistering moves the last list into the freed place, so destroying entry 0 repeatedly
    // drains the table.
    if (!DestroyTriList(triLists_[0])) {
      tz3DError(13, "couldn't destroy trilist in tz3D::~tz3D");
      ok = false;
      break;
    }
  }
  delete[] slots_;
  slots_ = nullptr;
  delete[] triLists_;
  triLists_ = nullptr;
  // Cleared at the end because DestroyTextureManager and DestroyTriList refuse to work once it is
  // 0.
  initialized_ = 0;
}

const TextureSlot* tz3D::Slot(int t) const {
  // A slot in use may still be a free one with null pixels, so callers must check that. The
  // pointer goes stale when DirectNewTexture enlarges the table.
  return (slots_ && t >= 0 && t < slotsInUse_) ? &slots_[t] : nullptr;
}

// Must run after every change of camera_ or world_; SetCamMatrix and SetWorldMatrix do so, which
// lets them be called in either order.
void tz3D::RecomputeMatrices() {
  // Points go through the world matrix first and the camera second.
  Mul(combined_, camera_, world_);
  std::memcpy(normal_, combined_, sizeof normal_);
  for (int c = 0; c < 3; ++c) {
    // Dividing each column of the upper 3 x 3 part by its length takes a uniform scale out of the
    // normals: with a rotation scaled by 2, each length is 2 and normal_ holds the plain rotation.
    // A zero column is left as copied, avoiding a division by zero.
    float l = std::sqrt(combined_[c] * combined_[c] + combined_[4 + c] * combined_[4 + c] +
                        combined_[8 + c] * combined_[8 + c]);
    columnLength_[c] = l;
    if (l != 0.0f)
      for (int r = 0; r < 3; ++r) normal_[4 * r + c] = combined_[4 * r + c] / l;
  }
}

// ---- slots 0 to 4: base versions only check ----

int tz3D::SetZoom(float) { return NotInit(this, "SetZoom") ? 0 : 1; }

// An uninitialized engine also returns 0, but reports an error as well.
int tz3D::IsRendering() { return NotInit(this, "IsRendering") ? 0 : rendering_; }

int tz3D::TexturedTri(const float* poly, const float* uv1, const float* uv2, int tex1, int tex2, int flags) {
  // The null stands for the absent vertex normals. The call is virtual, so a derived override of
  // the longer form receives it.
  return TexturedTri(poly, uv1, uv2, nullptr, tex1, tex2, flags);
}

int tz3D::TexturedTri(const float*, const float*, const float*, const float*, int, int, int) {
  return NotInit(this, "TexturedTri") ? 0 : 1;
}

int tz3D::Sprite3D(const float*, float, float, int, int) { return NotInit(this, "Sprite3D") ? 0 : 1; }

// ---- cameras and matrices ----

int tz3D::SetCamera(const float* pos, float angleY, float angleX, float angleZ) {
  if (NotInit(this, "SetCamera")) return 0;
  // Moving the camera to pos equals moving the world by -pos: with pos (0, 0, -5) and zero angles
  // the origin lands at z = 5, in front of the camera.
  float minus[3] = {-pos[0], -pos[1], -pos[2]};
  float t[16], ry[16], rx[16], rz[16], a[16], b[16], m[16];
  CreateTranslationMatrix(t, minus);
  CreateAxisRotMatrix(ry, angleY, 1);
  CreateAxisRotMatrix(rx, angleX, 0);
  CreateAxisRotMatrix(rz, angleZ, 2);
  // MulMatrix applies its last argument first, so the result translates, then turns about y, then
  // x, then z. Another order would turn the camera about the wrong point or axes.
  MulMatrix(a, ry, t);
  MulMatrix(b, rx, a);
  MulMatrix(m, rz, b);
  return SetCamMatrix(m);
}

// Builds an orthonormal camera basis: d looks from eye to target, r is up x d and u is d x r. The
// eye and target must differ and up must not be parallel to the view, or a zero vector stays in
// the basis and flattens the image.
int tz3D::SetCameraLookAt(const float* eye, const float* target, const float* up) {
  if (NotInit(this, "SetCameraLookAt")) return 0;
  float d[3] = {target[0], target[1], target[2]};
  SubVector(d, eye);
  NormalizeVector(d);
  float r[3], u[3];
  CrossProduct(r, up, d);
  NormalizeVector(r);
  // d and r are unit length and perpendicular, so u needs no normalizing.
  CrossProduct(u, d, r);
  float m[16];
  for (int k = 0; k < 3; ++k) {
    // The basis vectors form the columns, so multiplying a row vector by m takes its dot product
    // with each of them.
    m[4 * k + 0] = r[k];
    m[4 * k + 1] = u[k];
    m[4 * k + 2] = d[k];
    m[4 * k + 3] = 0;
  }
  // These terms bring the eye itself to the camera's origin.
  m[12] = -DotProduct(r, eye);
  m[13] = -DotProduct(u, eye);
  m[14] = -DotProduct(d, eye);
  m[15] = 1;
  return SetCamMatrix(m);
}

int tz3D::SetCamMatrix(const float* m) {
  if (NotInit(this, "SetCamMatrix")) return 0;
  // Copies all 16 floats, so the caller's array can be reused afterwards.
  std::memcpy(camera_, m, sizeof camera_);
  RecomputeMatrices();
  return 1;
}

int tz3D::GetCamMatrix(float* m) {
  if (NotInit(this, "GetCamMatrix")) return 0;
  std::memcpy(m, camera_, sizeof camera_);
  return 1;
}

int tz3D::SetWorldMatrix(const float* m) {
  if (NotInit(this, "SetWorldMatrix")) return 0;
  std::memcpy(world_, m, sizeof world_);
  RecomputeMatrices();
  return 1;
}

int tz3D::GetWorldMatrix(float* m) {
  if (NotInit(this, "GetWorldMatrix")) return 0;
  std::memcpy(m, world_, sizeof world_);
  return 1;
}

int tz3D::Transform(float* out, const float* in) {
  if (NotInit(this, "Transform")) return 0;
  const float* M = combined_;
  // out must not be the same array as in: out[0] is written before in[0] is read for the next
  // component. The fourth column is ignored, so there is no perspective divide.
  for (int c = 0; c < 3; ++c) out[c] = in[0] * M[c] + in[1] * M[4 + c] + in[2] * M[8 + c] + M[12 + c];
  return 1;
}

int tz3D::TransformNormal(float* out, const float* in) {
  if (NotInit(this, "TransformNormal")) return 0;
  const float* M = normal_;
  // Row 3 is left out because a direction must not be moved by the translation. As in Transform,
  // out must not alias in.
  for (int c = 0; c < 3; ++c) out[c] = in[0] * M[c] + in[1] * M[4 + c] + in[2] * M[8 + c];
  return 1;
}

void tz3D::CreateIdentityMatrix(float* m) { Identity(m); }

void tz3D::MulMatrix(float* out, const float* a, const float* b) { Mul(out, a, b); }

void tz3D::CreateTranslationMatrix(float* m, const float* v) {
  Identity(m);
  m[12] = v[0];
  m[13] = v[1];
  m[14] = v[2];
}

// Axis 0, 1 or 2 means x, y or z, with the angle in radians. A positive angle turns y towards z, z
// towards x, or x towards y: a quarter turn about axis 2 takes (1, 0, 0) to (0, 1, 0).
void tz3D::CreateAxisRotMatrix(float* m, float angle, int axis) {
  Identity(m);
  float s = std::sin(angle), c = std::cos(angle);
  switch (axis) {
    case 0:
      m[5] = c;
      m[6] = s;
      m[9] = -s;
      m[10] = c;
      break;
    case 1:
      m[10] = c;
      m[8] = s;
      m[2] = -s;
      m[0] = c;
      break;
    case 2:
      m[0] = c;
      m[1] = s;
      m[4] = -s;
      m[5] = c;
      break;
    // The matrix stays the identity set above.
    default: tz3DError(10, "illegal axis constant in tz3D::CreateAxisRotMatrix"); break;
  }
}

// Moves into a frame where the line is the z axis through the origin, rotates about z, and moves
// back, so points on the line stay where they are. dir may have any length except zero.
void tz3D::CreateLineRotMatrix(float* m, float angle, const float* point, const float* dir) {
  float d[3] = {dir[0], dir[1], dir[2]};
  NormalizeVector(d);
  const float ey[3] = {0, 1, 0}, ex[3] = {1, 0, 0};
  // Picks the axis less aligned with d so that the cross product below cannot vanish: for dir (0,
  // 2, 0) the dot products are 1 with ey and 0 with ex, so ex is taken.
  const float* h = std::fabs(DotProduct(ey, d)) <= std::fabs(DotProduct(ex, d)) ? ey : ex;
  float a[3], b[3];
  CrossProduct(a, h, d);
  NormalizeVector(a);
  CrossProduct(b, d, a);
  float B[16], Binv[16], Rz[16], tmp[16];
  for (int k = 0; k < 3; ++k) {
    B[4 * k + 0] = a[k];
    B[4 * k + 1] = b[k];
    B[4 * k + 2] = d[k];
    B[4 * k + 3] = 0;
  }
  B[12] = -DotProduct(a, point);
  B[13] = -DotProduct(b, point);
  B[14] = -DotProduct(d, point);
  B[15] = 1;
  // The inverse of an orthonormal basis is its transpose, so the vectors become rows here; row 3
  // then restores the offset of the point.
  for (int c = 0; c < 3; ++c) {
    Binv[c] = a[c];
    Binv[4 + c] = b[c];
    Binv[8 + c] = d[c];
  }
  Binv[3] = Binv[7] = Binv[11] = 0;
  Binv[12] = point[0];
  Binv[13] = point[1];
  Binv[14] = point[2];
  Binv[15] = 1;
  CreateAxisRotMatrix(Rz, angle, 2);
  // Applied in the order B, Rz, Binv, again with the last argument first.
  MulMatrix(tmp, Rz, B);
  MulMatrix(m, Binv, tmp);
}

void tz3D::CreateScaleMatrix(float* m, float s) {
  Identity(m);
  // m[15] stays 1, so the scale does not affect a translation combined with it later.
  m[0] = m[5] = m[10] = s;
}

void tz3D::NormalizeVector(float* v) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left unchanged rather than divided into NaNs, so callers cannot rely on unit
  // length for such input.
  if (l == 0.0f) return;
  v[0] /= l;
  v[1] /= l;
  v[2] /= l;
}

void tz3D::CrossProduct(float* out, const float* a, const float* b) {
  // The temporaries allow out to be the same array as a or b.
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float tz3D::DotProduct(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void tz3D::AddVector(float* a, const float* b) {
  a[0] += b[0];
  a[1] += b[1];
  a[2] += b[2];
}

void tz3D::SubVector(float* a, const float* b) {
  a[0] -= b[0];
  a[1] -= b[1];
  a[2] -= b[2];
}

// ---- texture managers, lists, models ----

tzTextureManager* tz3D::CreateTextureManager() {
  if (NotInit(this, "CreateTextureManager")) return nullptr;
  // The manager is given the table capacity of this moment and an id that advances only after a
  // successful creation, so ids are not reused.
  tzTextureManager* m = new (std::nothrow) tzTextureManager(slotCapacity_, nextManagerId_);
  if (!m) {
    tz3DError(1, "no mem for texture flags in constructor of tzTextureManager");
    return nullptr;
  }
  ++nextManagerId_;
  // New managers go to the front of the linked list that the destructor walks.
  m->next = managers_;
  managers_ = m;
  return m;
}

int tz3D::DestroyTextureManager(tzTextureManager* m) {
  if (NotInit(this, "DestroyTextureManager")) return 0;
  if (!m) {
    tz3DError(10, "parameter m NULL in tz3D::DestroyTextureManager");
    return 0;
  }
  // Walking with a pointer to the link lets the head and later entries be unlinked the same way.
  // The match is by id, which is read from m, so m must still be a live object.
  tzTextureManager** link = &managers_;
  while (*link && (*link)->Id() != m->Id()) link = &(*link)->next;
  if (!*link) {
    tz3DError(10, "illegal texture manager in tz3D::DestroyTextureManager");
    return 0;
  }
  tzTextureManager* found = *link;
  *link = found->next;
  // The textures are deleted through this engine while the manager object still exists, since it
  // does the deleting.
  if (!found->DeleteAllTextures(this)) {
    tz3DError(10, "delete failed. illegal texture manager in tz3D::DestroyTextureManager");
    return 0;
  }
  delete found;
  return 1;
}

tzTriList* tz3D::CreateTriList(int tex1, int tex2, int flags, int maxtris) {
  if (NotInit(this, "CreateTriList")) return nullptr;
  // A positive count is also what makes the conversion to size_t for the array below valid.
  if (maxtris <= 0) {
    tz3DError(10, "illegal value for maxtris in tz3D::CreateTriList");
    return nullptr;
  }
  tzTriList* l = new (std::nothrow) tzTriList();
  if (!l) return nullptr;
  l->data = nullptr;
  l->finished = 0;
  // The id is the list's index in triLists_ and has to be stored in the list, because both
  // destroying and unregistering compare the two.
  l->id = RegisterTriList(l);
  if (l->id < 0) {
    // An unregistered list could never be destroyed by the engine.
    delete l;
    return nullptr;
  }
  tzTriListData* d = new (std::nothrow) tzTriListData();
  if (d) {
    d->tex1 = tex1;
    d->tex2 = tex2;
    d->flags = flags;
    d->count = 0;
    d->maxtris = maxtris;
    d->triangles = new (std::nothrow) tzTriRecord[static_cast<size_t>(maxtris)];
  }
  l->data = d;
  // The address of the data field is passed, not the block itself. The base version reports an
  // error and returns null, and the list is returned all the same.
  l->internal = CreateInternalTriList(&l->data);
  return l;
}

int tz3D::DestroyTriList(tzTriList* l) {
  if (NotInit(this, "DestroyTriList")) return 0;
  if (!l) {
    tz3DError(10, "parameter l NULL in tz3D::DestroyTriList");
    return 0;
  }
  // The id must lead back to this very pointer, which rejects a list registered with another
  // engine. The id is read from l, so l must be a live object.
  if (l->id < 0 || l->id >= triListCount_ || triLists_[l->id] != l) {
    tz3DError(10, "illegal trilist in tz3D::DestroyTriList");
    return 0;
  }
  if (!UnregisterTriList(l->id)) return 0;
  // An unfinished list is finished before deletion, after it has already left the table.
  if (!l->finished) l->Finish(this);
  delete l;
  return 1;
}

int tz3D::RenderTriList(tzTriList* l) {
  if (NotInit(this, "RenderTriList")) return 0;
  // Needs an open block from one of the start calls; EndRender and EndRenderNoCopy close it.
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3D::RenderTriList outside render block");
    return 0;
  }
  if (!l) {
    tz3DError(10, "parameter l NULL in tz3D::RenderTriList");
    return 0;
  }
  return l->Render(this);
}

int tz3D::RegisterTriList(tzTriList* l) {
  if (!triLists_ || triListCount_ >= kMaxTriLists) {
    tz3DError(3, "too many TriLists used in tz3D!");
    return -1;
  }
  triLists_[triListCount_] = l;
  // Returns the index just filled, then raises the count; a full table gives -1 with the count
  // unchanged.
  return triListCount_++;
}

int tz3D::UnregisterTriList(int id) {
  if (id < 0 || id >= triListCount_ || !triLists_[id] || triLists_[id]->id != id) {
    tz3DError(10, "illegal listid in tz3D::UnregisterTriList!");
    return 0;
  }
  // The last list fills the gap and takes over its id: removing id 0 of three leaves the former
  // list 2 at id 0. Ids can therefore change while a list lives, so keep the pointer rather than
  // the id.
  tzTriList* last = triLists_[triListCount_ - 1];
  triLists_[id] = last;
  last->id = id;
  --triListCount_;
  return 1;
}

tzModel* tz3D::CreateModel(int maxVertices, int maxFaces) {
  // Works without initialization and returns null when memory runs out. The engine keeps no record
  // of the model, so the destructor does not free it.
  return new (std::nothrow) tzModel(maxVertices, maxFaces);
}

int tz3D::RenderModel(tzModel*) {
  tz3DError(13, "tz3D::RenderModel not implemented!");
  return 0;
}

int tz3D::EnableFog(float, float, uint32_t) {
  tz3DError(13, "tz3D::EnableFog not implemented!");
  return 0;
}

int tz3D::DisableFog() {
  tz3DError(13, "tz3D::DisableFog not implemented!");
  return 0;
}

void tz3D::ReservedA(int) {}
void tz3D::ReservedB(int) {}

void* tz3D::GetInfoBlock() {
  // Being static, the block is shared by all engine objects.
  static uint32_t block[64] = {};  // nothing reads it
  return block;
}

// ---- texture table ----

int tz3D::DirectNewTexture(const char* name, uint32_t* buffer, int width, int height, int flags) {
  if (NotInit(this, "DirectNewTexture")) return 0;
  size_t len = name ? std::strlen(name) : 0;
  // The terminating zero must fit too, so a name may have at most 31 characters.
  if (!name || len + 1 > 32) {
    tz3DError(3, "texture name too long in tz3D::DirectNewTexture");
    return 0;
  }
  if (!buffer) {
    tz3DError(12, "buffer null in tz3D::DirectNewTexture");
    return 0;
  }
  if (width < 2 || width > 1024 || height < 2 || height > 1024) {
    tz3DError(10, "illegal texture width/height in tz3D::DirectNewTexture");
    return 0;
  }
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64 and
  // is refused.
  if ((width & (width - 1)) || (height & (height - 1))) {
    tz3DError(10, "illegal texture width/height in tz3D::NewTexture");
    return 0;
  }
  // The first free slot is reused, so a handle may come back for a different texture after
  // DirectDelTexture.
  int t = 0;
  while (t < slotsInUse_ && slots_[t].pixels) ++t;
  if (t == slotsInUse_) {
    if (slotsInUse_ + 1 > slotCapacity_) {
      // Doubling (64 to 128 the first time) keeps the indices, so existing handles stay valid
      // while TextureSlot pointers do not. The old table is released only after the copy, and a
      // failed allocation leaves it untouched.
      int capacity = slotCapacity_ * 2;
      TextureSlot* grown = new (std::nothrow) TextureSlot[static_cast<size_t>(capacity)];
      if (!grown) {
        tz3DError(1, "out of memory for texture handles in tz3D::NewTexture");
        return 0;
      }
      for (int i = 0; i < slotsInUse_; ++i) grown[i] = slots_[i];
      delete[] slots_;
      slots_ = grown;
      slotCapacity_ = capacity;
    }
    ++slotsInUse_;
  }
  TextureSlot& s = slots_[t];
  // Resetting first gives the new texture the default hot region 0..1 instead of one left by an
  // earlier user of the slot.
  s = TextureSlot();
  // The texels are not copied: the buffer stays the caller's and must outlive the slot's use of
  // it.
  s.pixels = buffer;
  s.buffer = buffer;
  std::memcpy(s.name, name, len + 1);
  s.width = width;
  s.height = height;
  s.format = (flags & 0x02) ? TEXFORMAT_ALPHA : TEXFORMAT_STANDARD;
  return t;
}

int tz3D::DirectDelTexture(int t) {
  if (NotInit(this, "DirectDelTexture")) return 0;
  // Starting at 1 protects the built-in texture in slot 0.
  if (t < 1 || t >= slotsInUse_) {
    tz3DError(10, "bad argument in tz3D::DirectDelTexture");
    return 0;
  }
  if (!slots_[t].pixels) {
    tz3DError(13, "texture already NULL in tz3D::DirectDelTexture");
    return 0;
  }
  // Null pixels mark the slot free for DirectNewTexture. The count does not shrink, and the
  // caller's buffer is not freed.
  slots_[t] = TextureSlot();
  return 1;
}

int tz3D::DirectReloadTexture(int t, uint32_t* buffer) {
  if (NotInit(this, "DirectReloadTexture")) return 0;
  // A null buffer would silently turn the slot into a free one.
  if (t < 1 || t >= slotsInUse_ || !slots_[t].pixels || !buffer) {
    tz3DError(10, "bad argument in tz3D::DirectReloadTexture");
    return 0;
  }
  // Only the texel pointer changes; width, height and format stay, so the new buffer must hold the
  // same dimensions.
  slots_[t].pixels = buffer;
  return 1;
}

// The base version checks the arguments and copies nothing.
int tz3D::DirectReloadTexturePart(int t, const uint32_t* src, int x, int y, int width, int height) {
  if (NotInit(this, "DirectReloadTexturePart")) return 0;
  if (t < 1 || t >= slotsInUse_ || !slots_[t].pixels) {
    tz3DError(10, "bad argument in tz3D::DirectReloadTexturePart");
    return 0;
  }
  const TextureSlot& s = slots_[t];
  // Subtracting on the right avoids overflow in x + width. In a texture 64 wide, a part 16 wide
  // may start at x = 48 at the latest.
  if (x < 0 || y < 0 || width < 0 || height < 0 || x > s.width - width || y > s.height - height) {
    tz3DError(10, "illegal coordinates in tz3D::DirectReloadTexturePart");
    return 0;
  }
  // An empty part is accepted even without a source.
  if (width > 0 && height > 0 && !src) {
    tz3DError(10, "bad argument in tz3D::DirectReloadTexturePart");
    return 0;
  }
  return 1;
}

int tz3D::DirectGetTextureDim(int t, int* width, int* height) {
  if (NotInit(this, "DirectGetTextureDim")) return 0;
  // Unlike deletion and reloading, this accepts handle 0. Either output pointer may be null.
  if (t < 0 || t >= slotsInUse_ || !slots_[t].pixels) {
    tz3DError(10, "bad argument in tz3D::DirectGetTextureDim");
    return 0;
  }
  if (width) *width = slots_[t].width;
  if (height) *height = slots_[t].height;
  return 1;
}

int tz3D::DirectSetHotRegion(int t, float x0, float y0, float x1, float y1) {
  // There is no initialization check here, so the table pointer is tested directly. The
  // coordinates are stored as given, without a range check.
  if (!slots_ || t < 0 || t >= slotsInUse_ || !slots_[t].pixels) {
    tz3DErrorF(10, "bad argument in tz3D::DirectSetHotRegion (t=%i, n_tex=%i)", t, slotsInUse_);
    return 0;
  }
  TextureSlot& s = slots_[t];
  s.hotX0 = x0;
  s.hotY0 = y0;
  s.hotX1 = x1;
  s.hotY1 = y1;
  return 1;
}

// ---- render blocks (base: checks and bookkeeping) ----

int tz3D::BaseBlockStart(const char* screenNullMessage, const char* sourceNullMessage, uint32_t* screen,
                         const uint32_t* source) {
  if (!screen) {
    tz3DError(12, screenNullMessage);
    return 0;
  }
  // A null sourceNullMessage means that the operation may run without a source.
  if (sourceNullMessage && !source) {
    tz3DError(12, sourceNullMessage);
    return 0;
  }
  target_ = screen;
  source_ = source;
  return 1;
}

// The checks of the base block starts; op names the operation in the messages.
static int BaseStart(tz3D* e, int rendering, int maxW, int maxH, const char* op, int width, int height) {
  // The order decides which single error is reported: initialization, then an open block, then the
  // size.
  if (!e->IsInitialized()) {
    tz3DErrorF(8, "illegal call to tz3D::%s, tz3D not initialized", op);
    return 0;
  }
  if (rendering) {
    tz3DErrorF(8, "illegal call to tz3D::%s, tz3D already started", op);
    return 0;
  }
  // The dimensions given to the constructor are the upper limit for every block.
  if (width > maxW || height > maxH) {
    tz3DErrorF(10, "screen width/height to big in tz3D::%s", op);
    return 0;
  }
  return 1;
}

int tz3D::StartRender(uint32_t* screen, const uint32_t* source, int width, int height) {
  if (!BaseStart(this, rendering_, maxWidth_, maxHeight_, "StartRender", width, height)) return 0;
  if (!BaseBlockStart("screen was null in StartRender", "source was null in StartRender", screen, source))
    return 0;
  // Set last, so a failed check leaves no block open.
  rendering_ = 1;
  return 1;
}

int tz3D::StartRenderColorBack(uint32_t* screen, uint32_t, int width, int height) {
  if (!BaseStart(this, rendering_, maxWidth_, maxHeight_, "StartRenderColorBack", width, height)) return 0;
  // The fill colour is ignored in the base version; no source is needed or kept.
  if (!BaseBlockStart("screen was null in StartRenderColorBack", nullptr, screen, nullptr)) return 0;
  rendering_ = 1;
  return 1;
}

int tz3D::StartRenderNoBack(uint32_t* screen, int width, int height) {
  if (!BaseStart(this, rendering_, maxWidth_, maxHeight_, "StartRenderNoBack", width, height)) return 0;
  if (!BaseBlockStart("screen was null in StartRenderNoBack", nullptr, screen, nullptr)) return 0;
  rendering_ = 1;
  return 1;
}

int tz3D::ContinueRender(uint32_t* screen, const uint32_t* source, int width, int height) {
  if (!BaseStart(this, rendering_, maxWidth_, maxHeight_, "ContinueRender", width, height)) return 0;
  // The source is kept when given, but null is accepted.
  if (!BaseBlockStart("screen was null in tz3D::ContinueRender", nullptr, screen, source)) return 0;
  rendering_ = 1;
  return 1;
}

int tz3D::EndRender() {
  if (NotInit(this, "EndRender")) return 0;
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3D::EndRender, rendering not started");
    return 0;
  }
  // Closing the block also drops both picture pointers, so nothing refers to the caller's buffers
  // afterwards.
  rendering_ = 0;
  target_ = nullptr;
  source_ = nullptr;
  return 1;
}

int tz3D::EndRenderNoCopy() {
  if (NotInit(this, "EndRenderNoCopy")) return 0;
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3D::EndRenderNoCopy, rendering not started");
    return 0;
  }
  // In the base class this does the same as EndRender.
  rendering_ = 0;
  target_ = nullptr;
  source_ = nullptr;
  return 1;
}

tzTriListinternal* tz3D::CreateInternalTriList(tzTriListData**) {
  // An engine that offers triangle lists has to override this; otherwise each CreateTriList
  // reports this error.
  tz3DError(13, "CreateInternalTriList not overloaded in tz3D");
  return nullptr;
}

}  // namespace kova

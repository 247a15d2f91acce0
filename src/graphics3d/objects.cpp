// Texture managers, triangle lists and models of the tz3D engine.
#include "graphics3d/objects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "graphics3d/engine.h"
#include "platform/platform.h"

namespace kova {

// ---- tzTextureManager ----

tzTextureManager::tzTextureManager(int ownedLength, int32_t id) : id_(id) {
  if (ownedLength < 0) ownedLength = 0;
  // The extra element keeps the array non-empty for a length of 0, and the trailing parentheses
  // zero it, so no handle starts out owned.
  owned_ = new (std::nothrow) int32_t[static_cast<size_t>(ownedLength) + 1]();
  if (!owned_) {
    tz3DError(1, "no mem for texture flags in constructor of tzTextureManager");
    ownedLength_ = 0;
    return;
  }
  ownedLength_ = ownedLength;
}

tzTextureManager::~tzTextureManager() {
  // Handle 0 stands for failure, so textures are numbered from 1. No engine is at hand here to
  // delete them, so DeleteAllTextures or DelTexture has to empty the manager first.
  for (int t = 1; t < ownedLength_; ++t) {
    if (owned_[t]) {
      tz3DError(10, "there are still textures in tzTextureManager (in destructor of tzTextureManager)");
      return;  // the owned array is kept: its textures are still in use
    }
  }
  delete[] owned_;
}

int tzTextureManager::FindTexture(tz3D* e, const char* name) {
  if (!e) {
    tz3DError(10, "tz3D already deleted in tzTextureManager::FindTexture");
    return 0;
  }
  if (!name || e->TextureCount() < 2) return 0;
  for (int t = 1; t < ownedLength_ && t < e->TextureCount(); ++t) {
    const TextureSlot* s = e->Slot(t);
    // The ownership flag limits the search to this manager, so a texture of the same name held by
    // another one is not found. Case is ignored when names are compared.
    if (owned_[t] && s && s->pixels && platform::EqualNoCase(s->name, name)) return t;
  }
  return 0;
}

int tzTextureManager::NewTexture(tz3D* e, const char* name, uint32_t* buffer, int width, int height,
                                 int flags) {
  if (!e) {
    tz3DError(10, "tz3D already deleted in tzTextureManager::NewTexture");
    return 0;
  }
  // A null name makes FindTexture return 0, so unnamed textures never count as duplicates.
  if (FindTexture(e, name)) {
    tz3DErrorF(10, "texture '%s' already exists in tzTextureManager::NewTexture", name);
    return 0;
  }
  int t = e->DirectNewTexture(name, buffer, width, height, flags);
  if (t == 0) {
    tz3DError(10, "couldn't create texture in tzTextureManager::NewTexture");
    return 0;
  }
  if (t >= ownedLength_) {
    // Doubling needs a start of at least 1, since doubling 0 would never end. With 4 entries and t
    // = 9 the length goes 4, 8, 16, the first that has an index 9.
    int length = ownedLength_ > 0 ? ownedLength_ : 1;
    while (length <= t) length *= 2;
    int32_t* grown = new (std::nothrow) int32_t[static_cast<size_t>(length)]();
    if (!grown) {
      tz3DError(1, "out of memory for texture flags in tzTextureManager::NewTexture");
      return 0;
    }
    if (owned_) std::memcpy(grown, owned_, static_cast<size_t>(ownedLength_) * sizeof(int32_t));
    delete[] owned_;
    owned_ = grown;
    ownedLength_ = length;
  } else if (owned_[t]) {
    tz3DError(4, "texture already used in tzTextureManager::NewTexture");
    return 0;
  }
  owned_[t] = 1;
  return t;
}

// Tests in order the engine, the slot and the ownership flag, and reports the first failure. The
// forwarding methods call it before they touch the engine, which keeps one manager from changing
// another's textures.
bool tzTextureManager::CheckHandle(tz3D* e, int t, const char* op, bool formatBadArgument) {
  if (!e) {
    // Reports a null engine under the name ReloadTexture for a part reload too; the later messages
    // use op as given.
    tz3DErrorF(10, "tz3D already deleted in tzTextureManager::%s",
               std::strcmp(op, "ReloadTexturePart") == 0 ? "ReloadTexture" : op);
    return false;
  }
  const TextureSlot* s = e->Slot(t);
  if (!s || !s->pixels) {
    if (formatBadArgument)
      tz3DErrorF(10, "bad argument in tzTextureManager::%s (t=%i, n_tex=%i)", op, t, e->TextureCount());
    else
      tz3DErrorF(10, "bad argument in tzTextureManager::%s", op);
    return false;
  }
  if (t >= ownedLength_ || !owned_[t]) {
    tz3DErrorF(10, "illegal texture handle in tzTextureManager::%s", op);
    return false;
  }
  return true;
}

int tzTextureManager::SetHotRegion(tz3D* e, int t, float x0, float y0, float x1, float y1) {
  if (!CheckHandle(e, t, "SetHotRegion", true)) return 0;
  return e->DirectSetHotRegion(t, x0, y0, x1, y1);
}

int tzTextureManager::DelTexture(tz3D* e, int t) {
  if (!CheckHandle(e, t, "DelTexture", true)) return 0;
  int ok = e->DirectDelTexture(t);
  // The flag is cleared whatever the engine answered, so the handle is refused until NewTexture
  // hands it out again.
  owned_[t] = 0;
  return ok;
}

int tzTextureManager::ReloadTexture(tz3D* e, int t, uint32_t* buffer) {
  if (!CheckHandle(e, t, "ReloadTexture", false)) return 0;
  return e->DirectReloadTexture(t, buffer);
}

int tzTextureManager::ReloadTexturePart(tz3D* e, int t, const uint32_t* src, int x, int y, int width,
                                        int height) {
  if (!CheckHandle(e, t, "ReloadTexturePart", false)) return 0;
  return e->DirectReloadTexturePart(t, src, x, y, width, height);
}

int tzTextureManager::GetTextureDim(tz3D* e, int t, int* width, int* height) {
  if (!CheckHandle(e, t, "GetTextureDim", false)) return 0;
  return e->DirectGetTextureDim(t, width, height);
}

int tzTextureManager::DeleteAllTextures(tz3D* e) {
  if (ownedLength_ < 2) return 1;
  for (int t = 1; t < ownedLength_; ++t) {
    if (!owned_[t]) continue;
    if (!e) return 0;
    const TextureSlot* s = e->Slot(t);
    // A slot the engine has already emptied would make DelTexture report a bad argument, so only
    // its flag is cleared.
    if (s && s->pixels) {
      DelTexture(e, t);
    }
    owned_[t] = 0;
  }
  return 1;
}

// ---- tzTriList ----

namespace {
// AddTri uses these three tests to demand input and the software Render uses them to choose what
// it passes on, so both keep to the same rules. With TRI_ENVMAP1 alone, uv1 is not needed but norm
// is.
bool NeedsUv1(int flags) { return !(flags & (TRI_ENVMAP1 | TRI_WIRE)); }
bool NeedsUv2(int flags) { return (flags & kTriUsesTexture2) && !(flags & TRI_ENVMAP2); }
bool NeedsNorm(int flags) { return (flags & (TRI_ENVMAP1 | TRI_ENVMAP2)) != 0; }
}  // namespace

int tzTriList::AddTri(tz3D* e, const float* poly, const float* uv1, const float* uv2, const float* norm) {
  if (!e) {
    tz3DError(13, "Illegal call to tzTriList::AddTri. tz3d is NULL");
    return 0;
  }
  if (finished) {
    tz3DError(13, "list already finished in tzTriList::AddTri.");
    return 0;
  }
  if (!data || !data->triangles) {
    tz3DError(13, "list NULL in tzTriList::AddTri!");
    return 0;
  }
  if (data->count >= data->maxtris) {
    tz3DError(13, "You added too many Tris in tzTriList::AddTri.");
    return 0;
  }
  if (!poly) {
    tz3DError(13, "poly NULL in tzTriList::AddTri.");
    return 0;
  }
  const int f = data->flags;
  if (NeedsUv1(f) && !uv1) {
    tz3DError(10, "uv1 NULL in tzTriList::AddTri");
    return 0;
  }
  if (NeedsUv2(f) && !uv2) {
    tz3DError(10, "uv2 NULL in tzTriList::AddTri");
    return 0;
  }
  if (NeedsNorm(f) && !norm) {
    tz3DError(10, "norm NULL in tzTriList::AddTri");
    return 0;
  }
  tzTriRecord& r = data->triangles[data->count];
  // Arrays the caller leaves out stay zero. One that is given but not needed is still stored, and
  // the software Render leaves it out by the flags.
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.poly, poly, sizeof r.poly);
  if (uv1) std::memcpy(r.uv1, uv1, sizeof r.uv1);
  if (uv2) std::memcpy(r.uv2, uv2, sizeof r.uv2);
  if (norm) std::memcpy(r.norm, norm, sizeof r.norm);
  // The count rises only after all checks and copies, and since it is then at least 1, a return of
  // 0 can only mean failure.
  ++data->count;
  if (internal) internal->AddTri(e, &r);
  return data->count;
}

int tzTriList::Finish(tz3D* e) {
  if (!e) {
    tz3DError(13, "Illegal call to tzTriList::Finish. tz3d is NULL");
    return 0;
  }
  // A second call does nothing and still succeeds, so internal is finished only once. Afterwards
  // AddTri refuses more triangles and Render becomes possible.
  if (finished) return 1;
  if (internal) internal->Finish(e);
  finished = 1;
  return 1;
}

int tzTriList::Render(tz3D* e) {
  if (!e) {
    tz3DError(13, "Illegal call to tzTriList::Render");
    return 0;
  }
  if (!finished) {
    tz3DError(13, "list not finished yet in tzTriList::Render");
    return 0;
  }
  return internal ? internal->Render(e) : 0;
}

tzTriList::~tzTriList() {
  if (data) delete[] data->triangles;
  delete data;
  delete internal;
}

int tzTriListinternalsoftware::Render(tz3D* e) {
  tzTriListData* d = data_ ? *data_ : nullptr;
  if (!d || !d->triangles) {
    tz3DError(13, "list NULL in tzTriListinternalsoftware::AddTri!");
    return 0;
  }
  const int f = d->flags;
  for (int i = 0; i < d->count; ++i) {
    const tzTriRecord& r = d->triangles[i];
    e->TexturedTri(r.poly, NeedsUv1(f) ? r.uv1 : nullptr, NeedsUv2(f) ? r.uv2 : nullptr,
                   NeedsNorm(f) ? r.norm : nullptr, d->tex1, d->tex2, f);
  }
  return 1;
}

// ---- tzModel ----

tzModel::tzModel(int maxV, int maxF) {
  maxVertices = maxV > 0 ? maxV : 0;
  maxFaces = maxF > 0 ? maxF : 0;
  size_t v = static_cast<size_t>(maxVertices), f = static_cast<size_t>(maxFaces);
  // Each array gets one spare element and starts at zero. A failed allocation leaves a null
  // pointer instead of throwing, which CalcNormals checks for the arrays it uses.
  vertices = new (std::nothrow) float[v * 3 + 1]();
  normals = new (std::nothrow) float[v * 3 + 1]();
  uv1 = new (std::nothrow) float[v * 2 + 1]();
  uv2 = new (std::nothrow) float[v * 2 + 1]();
  faces = new (std::nothrow) uint32_t[f * 3 + 1]();
}

tzModel::~tzModel() {
  delete[] vertices;
  delete[] normals;
  delete[] uv1;
  delete[] uv2;
  delete[] faces;
}

void tzModel::CalcNormals() {
  if (!normals || !vertices || !faces) return;
  const int vc = vertexCount < maxVertices ? vertexCount : maxVertices;
  const int fc = faceCount < maxFaces ? faceCount : maxFaces;
  for (int i = 0; i < 3 * vc; ++i) normals[i] = 0;
  for (int f = 0; f < fc; ++f) {
    const uint32_t* idx = faces + 3 * f;
    // A face with an index past the vertices in use is skipped whole, so it neither reads nor
    // writes outside the arrays.
    if (idx[0] >= static_cast<uint32_t>(vc) || idx[1] >= static_cast<uint32_t>(vc) ||
        idx[2] >= static_cast<uint32_t>(vc))
      continue;
    const float* a = vertices + 3 * idx[0];
    const float* b = vertices + 3 * idx[1];
    const float* c = vertices + 3 * idx[2];
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The length of the cross product is twice the triangle's area, so larger faces weigh more in
    // the sum. Corners (0,0,0), (1,0,0), (0,1,0) give u = (1,0,0), w = (0,1,0) and n = (0,0,1).
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) normals[3 * idx[k] + j] += n[j];
  }
  for (int i = 0; i < vc; ++i) {
    float* n = normals + 3 * i;
    float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A vertex used by no face, or whose face normals cancel out, keeps a zero normal instead of
    // dividing by zero.
    if (l != 0) {
      n[0] /= l;
      n[1] /= l;
      n[2] /= l;
    }
  }
}

}  // namespace kova

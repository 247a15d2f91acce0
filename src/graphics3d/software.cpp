// tz3Dsoftware: the engine that draws through the software rasteriser.
#include <cmath>
#include <cstring>
#include <new>

#include "graphics3d/engine.h"

namespace kova {

namespace {

// Checks drawing calls and turns them into calls to the software rasteriser. A Start or Continue
// method runs BlockPrologue and opens a block; TexturedTri, Sprite3D and RenderModel draw only
// inside it, and EndRender must close it before another block can open on any engine. RenderModel
// feeds its faces to TexturedTri, which validates them for DrawTri; that transforms the corners,
// works out texel coordinates and hands the polygon to UV_Tex_Poly. Misuse is reported and
// answered with 0, while geometry that cannot be shown is skipped with 1.
const tz3Dsoftware* gOpenBlock = nullptr;  // the engine whose render block is open

// True means refuse: the error has been reported with the method's name and the caller returns 0
// at once.
bool NotInitSoft(const tz3D* e, const char* op) {
  if (e->IsInitialized()) return false;
  tz3DErrorF(8, "illegal call to %s, tz3Dsoftware not initialized", op);
  return true;
}

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// An early return leaves the engine without initialized_ set, and the guarded methods then refuse
// to work. The flag must be set before SetZoom and DirectNewTexture below, because both check for
// an initialized engine.
tz3Dsoftware::tz3Dsoftware(int width, int height, int flipSides) : tz3D(width, height) {
  if (!baseOk_) return;
  if (!Init_tz3DsoftRender(&context_, nullptr, width, height, 1.0f)) return;
  flipSides_ = flipSides;
  initialized_ = 1;
  SetZoom(1.0f);
  float m[16];
  CreateIdentityMatrix(m);
  SetCamMatrix(m);
  SetWorldMatrix(m);
  DirectNewTexture("$$dummy$$", builtin_, kBuiltinTextureSize, kBuiltinTextureSize, 1);
}

// An engine destroyed inside its own block gives up gOpenBlock, otherwise no other engine could
// start one again. Textures from slot 1 up go before the context is closed; the context is closed
// even if initialization failed.
tz3Dsoftware::~tz3Dsoftware() {
  if (gOpenBlock == this) gOpenBlock = nullptr;
  if (initialized_)
    for (int t = 1; t < slotsInUse_; ++t)
      if (slots_[t].pixels) DirectDelTexture(t);
  tz3DsoftDone(&context_);
}

// The zoom is kept in the engine as well as in the context, because BlockPrologue applies it again
// at each block start.
int tz3Dsoftware::SetZoom(float zoom) {
  if (NotInitSoft(this, "SetZoom")) return 0;
  zoom_ = zoom;
  tz3DsoftSetZoom(&context_, zoom);
  return 1;
}

// ---- render blocks ----

namespace {
// The values index the message tables in SoftBlockStart and TooBig, so the order here and there
// must match.
enum BlockKind { kBlockStart, kBlockColorBack, kBlockNoBack, kBlockContinue };
}

// Tests only, and changes nothing. A block open on another engine refuses the start just as one on
// this engine does.
static int SoftBlockStart(tz3Dsoftware* e, int kind, int initialized, int rendering) {
  static const char* const kNotInit[] = {
      "illegal call to StartRender, tz3Dsoftware not initialized",
      "illegal call too StartRenderColorBack, tz3Dsoftware not initialized",
      "illegal call to StartRenderNoBack, tz3Dsoftware not initialized",
      "illegal call to ContinueRender, tz3Dsoftware not initialized"};
  static const char* const kStarted[] = {
      "illegal call to tz3Dsoftware::StartRender, rendering already started!",
      "illegal call to tz3Dsoftware::StartRenderColorBack, rendering already started!",
      "illegal call to tz3Dsoftware::StartRenderNoBack, rendering already started!",
      "illegal call to tz3Dsoftware::ContinueRender, rendering already started!"};
  if (!initialized) {
    tz3DError(8, kNotInit[kind]);
    return 0;
  }
  // One block at a time in the whole process: the render context and fog are shared.
  if (rendering || gOpenBlock) {
    tz3DError(8, kStarted[kind]);
    return 0;
  }
  return 1;
}

// Limits the size only upwards; negative sizes pass here and BlockPrologue turns them into 0.
static bool TooBig(int kind, int width, int height, int maxW, int maxH) {
  static const char* const kTooBig[] = {"screen width/height too big in tz3Dsoftware::StartRender",
                                        "screen width/height to big in tz3Dsoftware::StartRenderColorBack",
                                        "screen width/height too big in tz3Dd3d::StartRenderNoBack",
                                        "screen width/height too big in tz3Dsoftware::ContinueRender"};
  if (width > maxW || height > maxH) {
    tz3DError(10, kTooBig[kind]);
    return true;
  }
  return false;
}

// Steps 1 to 3 of every block start: the checks, then target, size and zoom of the context.
int tz3Dsoftware::BlockPrologue(int kind, uint32_t* screen, int width, int height) {
  // Each step runs only if the one before succeeded. The caller sets rendering_ after all of them,
  // so a refused start leaves no block open.
  if (!SoftBlockStart(this, kind, initialized_, rendering_)) return 0;
  if (TooBig(kind, width, height, maxWidth_, maxHeight_)) return 0;
  // A misaligned screen is refused here; a null one is reported again by the base step.
  if (!tz3DsoftSetScreen(&context_, screen) && screen) return 0;
  // A negative width or height becomes an empty target, in agreement with Pixels, which counts no
  // pixels for it.
  if (!tz3DsoftSetSize(&context_, width < 0 ? 0 : width, height < 0 ? 0 : height, zoom_)) return 0;
  return SetZoom(zoom_);
}

// The product is formed in 64 bits, since 70000 x 70000 = 4.9e9 would overflow an int. Zero or
// negative sizes give 0, so the copies and fills below do nothing.
static int64_t Pixels(int width, int height) {
  return width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
}

// Both buffers hold width x height pixels without gaps between rows. The background is copied
// before the rasteriser starts, and memmove allows the two to overlap; when they are the same
// buffer the picture is already in place.
int tz3Dsoftware::StartRender(uint32_t* screen, const uint32_t* source, int width, int height) {
  if (!BlockPrologue(kBlockStart, screen, width, height)) return 0;
  if (!BaseBlockStart("screen was null in StartRender", "source was null in StartRender", screen, source))
    return 0;
  if (screen != source)
    std::memmove(screen, source, static_cast<size_t>(Pixels(width, height)) * sizeof(uint32_t));
  rendering_ = 1;
  gOpenBlock = this;
  tz3DsoftStart(&context_);
  return 1;
}

// Fills the whole target with one colour instead of copying a picture. No source exists here, so
// the base step gets no message for a missing one.
int tz3Dsoftware::StartRenderColorBack(uint32_t* screen, uint32_t colour, int width, int height) {
  if (!BlockPrologue(kBlockColorBack, screen, width, height)) return 0;
  if (!BaseBlockStart("screen was null in StartRenderColorBack", nullptr, screen, nullptr)) return 0;
  int64_t n = Pixels(width, height);
  for (int64_t i = 0; i < n; ++i) screen[i] = colour;
  rendering_ = 1;
  gOpenBlock = this;
  tz3DsoftStart(&context_);
  return 1;
}

// Leaves the pixels of the target as they are, so the new triangles are drawn over whatever the
// caller put there.
int tz3Dsoftware::StartRenderNoBack(uint32_t* screen, int width, int height) {
  if (!BlockPrologue(kBlockNoBack, screen, width, height)) return 0;
  if (!BaseBlockStart("screen was null in StartRenderNoBack", nullptr, screen, nullptr)) return 0;
  rendering_ = 1;
  gOpenBlock = this;
  tz3DsoftStart(&context_);
  return 1;
}

// Unlike in StartRender the source may be null, and the target then keeps its contents. The block
// opens with tz3DsoftContinue in place of tz3DsoftStart.
int tz3Dsoftware::ContinueRender(uint32_t* screen, const uint32_t* source, int width, int height) {
  if (!BlockPrologue(kBlockContinue, screen, width, height)) return 0;
  if (!BaseBlockStart("screen was null in tz3D::ContinueRender", nullptr, screen, source)) return 0;
  if (source && screen != source)
    std::memmove(screen, source, static_cast<size_t>(Pixels(width, height)) * sizeof(uint32_t));
  rendering_ = 1;
  gOpenBlock = this;
  tz3DsoftContinue(&context_);
  return 1;
}

// Needs an open block on this engine. It forgets the caller's buffers, which may be freed
// afterwards, and gives up gOpenBlock so that any engine can start the next block.
int tz3Dsoftware::EndRender() {
  if (NotInitSoft(this, "EndRender")) return 0;
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3Dsoftware::EndRender, no rendering started!");
    return 0;
  }
  rendering_ = 0;
  target_ = nullptr;
  source_ = nullptr;
  if (gOpenBlock == this) gOpenBlock = nullptr;
  tz3DsoftEnd(&context_);
  return 1;
}

// The rasteriser is given the caller's screen as its target, so there is no copying step to leave
// out and both ways of ending are the same.
int tz3Dsoftware::EndRenderNoCopy() { return EndRender(); }

// ---- textures ----

int tz3Dsoftware::DirectNewTexture(const char* name, uint32_t* buffer, int width, int height, int flags) {
  if (NotInitSoft(this, "DirectNewTexture")) return 0;
  int t = tz3D::DirectNewTexture(name, buffer, width, height, flags);
  // The error code is sticky: after any error, callers see 0 even for a filled slot.
  return tz3DGetLastError() != 0 ? 0 : t;
}

int tz3Dsoftware::DirectDelTexture(int t) {
  if (NotInitSoft(this, "DirectDelTexture")) return 0;
  return tz3D::DirectDelTexture(t);
}

// Adds only the check for an initialized engine to the base method. Drawing reads the texels from
// the slot each time, so nothing has to be uploaded.
int tz3Dsoftware::DirectReloadTexture(int t, uint32_t* buffer) {
  if (NotInitSoft(this, "DirectReloadTexture")) return 0;
  return tz3D::DirectReloadTexture(t, buffer);
}

int tz3Dsoftware::DirectReloadTexturePart(int t, const uint32_t* src, int x, int y, int width, int height) {
  if (NotInitSoft(this, "DirectReloadTexturePart")) return 0;
  if (!tz3D::DirectReloadTexturePart(t, src, x, y, width, height)) return 0;
  // The copy is also refused while an error from an earlier call is still set, as in
  // DirectNewTexture.
  if (tz3DGetLastError() != 0) return 0;
  TextureSlot& s = slots_[t];
  // The source rows are packed at width texels while the slot's rows are s.width apart. In a slot
  // 64 wide, a part at x = 8, y = 2 starts at texel 2 * 64 + 8 = 136. The source must not overlap
  // the slot's own texels, because memcpy does not allow it.
  for (int r = 0; r < height; ++r)
    std::memcpy(s.pixels + static_cast<size_t>(y + r) * s.width + x, src + static_cast<size_t>(r) * width,
                static_cast<size_t>(width) * sizeof(uint32_t));
  return 1;
}

// Returns null when memory runs out instead of throwing, so the caller has to test the result.
tzTriListinternal* tz3Dsoftware::CreateInternalTriList(tzTriListData** listData) {
  return new (std::nothrow) tzTriListinternalsoftware(listData);
}

// ---- fog ----

int tz3Dsoftware::EnableFog(float start, float end, uint32_t colour) {
  // Fog takes no context: it is set for the whole process and so holds for every software engine.
  // It can be changed before initialization, as no check is made.
  tz3DsoftEnableFog(start, end, colour);
  return 1;
}

int tz3Dsoftware::DisableFog() {
  tz3DsoftDisableFog();
  return 1;
}

// ---- drawing ----

int tz3Dsoftware::TexturedTri(const float* poly, const float* uv1, const float* uv2, int tex1, int tex2,
                              int flags) {
  // Without normals an environment-mapping flag is refused by the full version with an error, so
  // this form suits mapped and wire triangles.
  return TexturedTri(poly, uv1, uv2, nullptr, tex1, tex2, flags);
}

int tz3Dsoftware::TexturedTri(const float* poly, const float* uv1, const float* uv2, const float* norm,
                              int tex1, int tex2, int flags) {
  if (NotInitSoft(this, "TexturedTri")) return 0;
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3Dsoftware::TexturedTri outside StartRender-EndRender block");
    return 0;
  }
  if (!poly) {
    tz3DError(10, "param poly is NULL tz3Dgl::TexturedTri");
    return 0;
  }
  int F = flags;
  // Turns the drawn side over for engines made with flipSides: a triangle without TRI_BACKSIDE
  // gains it and one with it loses it. Two-sided triangles show both sides anyway and stay
  // unchanged. From here on F is used, not flags.
  if (flipSides_ && !(F & TRI_TWOSIDED)) F ^= TRI_BACKSIDE;
  const bool useTex2 = (F & kTriUsesTexture2) != 0;
  // Environment mapping derives the coordinates from the normals and a wire triangle needs none,
  // so only the remaining cases require uv1.
  if (!uv1 && !(F & (TRI_ENVMAP1 | TRI_WIRE))) {
    tz3DError(10, "param uv1 is NULL tz3Dgl::TexturedTri");
    return 0;
  }
  if (useTex2 && !(F & TRI_ENVMAP2) && !uv2) {
    tz3DError(10, "param uv2 is NULL tz3Dgl::TexturedTri");
    return 0;
  }
  // Normals are required by the flag alone: TRI_ENVMAP2 asks for them even when no second texture
  // is used. RenderModel applies the same rule.
  if ((F & (TRI_ENVMAP1 | TRI_ENVMAP2)) && !norm) {
    tz3DError(10, "param norm is NULL tz3Dgl::TexturedTri");
    return 0;
  }
  if (!SlotValid(tex1)) {
    tz3DError(10, "illegal texture1 handle in tz3Dgl::TexturedTri");
    return 0;
  }
  if (useTex2) {
    if (!SlotValid(tex2)) {
      tz3DError(10, "illegal texture2 handle in tz3Dgl::TexturedTri");
      return 0;
    }
  } else {
    // DrawTri refers to slots_[tex2] even when it is unused, so the handle must be a real index;
    // RenderModel passes -1 in that case.
    tex2 = 0;
  }
  if (slots_[tex1].format != TEXFORMAT_STANDARD) {
    tz3DError(8, "texture format TEXFORMAT_STANDARD expected for texture1 in tz3Dgl::TexturedTri");
    return 0;
  }
  // The alpha blend needs an alpha texture as its second and the other two blends need a standard
  // one, so a mismatch is refused before any texel is read.
  if ((F & TRI_CMULTIALPHA) && slots_[tex2].format != TEXFORMAT_ALPHA) {
    tz3DError(8, "texture format TEXFORMAT_ALPHA expected for texture2 (cmultialpha) in tz3Dgl::TexturedTri");
    return 0;
  }
  if ((F & (TRI_CMULTIADD | TRI_CMULTISUBB)) && slots_[tex2].format != TEXFORMAT_STANDARD) {
    tz3DError(
        8, "texture format TEXFORMAT_STANDARD expected for texture2 (cmultiadd/subb) in tz3Dgl::TexturedTri");
    return 0;
  }
  return DrawTri(poly, uv1, uv2, norm, tex1, tex2, F);
}

// Trusts the checks of TexturedTri and expects F with the side already flipped. A triangle that is
// skipped still counts as success.
int tz3Dsoftware::DrawTri(const float* poly, const float* uv1, const float* uv2, const float* norm, int tex1,
                          int tex2, int F) {
  const bool useTex2 = (F & kTriUsesTexture2) != 0;
  const bool env1 = (F & TRI_ENVMAP1) != 0, env2 = (F & TRI_ENVMAP2) != 0;
  const bool wire = (F & TRI_WIRE) != 0;
  // Coordinates are read only where they are used, because uv1 and uv2 may be null in the other
  // cases.
  const bool track1 = !(env1 || wire), track2 = useTex2 && !env2;
  float cam[9];
  float minZ = 0, maxZ = 0, minU1 = 0, minV1 = 0, minU2 = 0, minV2 = 0;
  for (int i = 0; i < 3; ++i) {
    // One corner that is infinite or not a number drops the whole triangle before it can spoil the
    // depth range.
    if (!Finite3(poly + 3 * i)) return 1;
    Transform(cam + 3 * i, poly + 3 * i);
    float z = cam[3 * i + 2];
    if (i == 0 || z < minZ) minZ = z;
    if (i == 0 || z > maxZ) maxZ = z;
    if (track1) {
      if (i == 0 || uv1[2 * i] < minU1) minU1 = uv1[2 * i];
      if (i == 0 || uv1[2 * i + 1] < minV1) minV1 = uv1[2 * i + 1];
    }
    if (track2) {
      if (i == 0 || uv2[2 * i] < minU2) minU2 = uv2[2 * i];
      if (i == 0 || uv2[2 * i + 1] < minV2) minV2 = uv2[2 * i + 1];
    }
  }
  // Taking off whole texture repeats keeps the coordinates small without changing their place in a
  // repeating texture: u values 2.25, 2.75 and 3.5 become 0.25, 0.75 and 1.5. All three corners
  // must lose the same amount, or the picture would be stretched.
  minU1 = std::floor(minU1);
  minV1 = std::floor(minV1);
  minU2 = std::floor(minU2);
  minV2 = std::floor(minV2);
  if (!(minZ <= 10000.0f)) return 1;  // beyond the far limit (or not a number)
  // With little depth across the triangle, linear interpolation comes close to true perspective.
  // Depths 200 to 208 differ by 4 percent and count as affine, 200 to 212 by 6 percent and do not.
  // The test against 5 comes first and keeps the division away from zero and negative depths.
  const bool affine = minZ > 5.0f && (maxZ - minZ) / minZ <= 0.05f;
  const int type = PolyTypeFor(F, affine);

  const TextureSlot& t1 = slots_[tex1];
  const TextureSlot& t2 = slots_[tex2];
  if (wire) {
    // Bit 0 asks for the given winding and bit 1 for the reverse: no side flag gives 1,
    // TRI_BACKSIDE alone 2 and TRI_TWOSIDED alone 3. The line colour is the first texel of the
    // first texture.
    int sides = ((F & TRI_BACKSIDE) && !(F & TRI_TWOSIDED)) ? 0 : 1;
    if (F & (TRI_TWOSIDED | TRI_BACKSIDE)) sides |= 2;
    tz3DsoftWire(&context_, 3, cam, t1.pixels[0], sides);
    return 1;
  }

  tzPolyVertex v[3];
  for (int i = 0; i < 3; ++i) {
    v[i].x = cam[3 * i];
    v[i].y = cam[3 * i + 1];
    v[i].z = cam[3 * i + 2];
    float n[3] = {0, 0, 0};
    if (env1 || (useTex2 && env2)) TransformNormal(n, norm + 3 * i);
    float s, t;
    if (env1) {
      // A normal component from -1 to 1 is spread over the texture: 0 falls on texel 32 of 64 and
      // 0.5 on 48. s runs along the height and t along the width, so y goes with s and x with t.
      s = (n[1] + 1.0f) * static_cast<float>(t1.height) * 0.5f;
      t = (n[0] + 1.0f) * static_cast<float>(t1.width) * 0.5f;
    } else {
      s = (uv1[2 * i + 1] - minV1) * static_cast<float>(t1.height);
      t = (uv1[2 * i] - minU1) * static_cast<float>(t1.width);
    }
    // The hot values shift and stretch the texel position linearly; 0 and 1 leave it unchanged.
    v[i].s1 = t1.hotY0 + (t1.hotY1 - t1.hotY0) * s;
    v[i].t1 = t1.hotX0 + (t1.hotX1 - t1.hotX0) * t;
    // Cleared so that a polygon without a second texture carries no undefined coordinates.
    v[i].s2 = v[i].t2 = 0;
    if (useTex2) {
      if (env2) {
        s = (n[1] + 1.0f) * static_cast<float>(t2.height) * 0.5f;
        t = (n[0] + 1.0f) * static_cast<float>(t2.width) * 0.5f;
      } else {
        s = (uv2[2 * i + 1] - minV2) * static_cast<float>(t2.height);
        t = (uv2[2 * i] - minU2) * static_cast<float>(t2.width);
      }
      v[i].s2 = t2.hotY0 + (t2.hotY1 - t2.hotY0) * s;
      v[i].t2 = t2.hotX0 + (t2.hotX1 - t2.hotX0) * t;
    }
  }
  if (!(F & TRI_BACKSIDE))
    UV_Tex_Poly(&context_, 3, v, t1.pixels, t1.width, t1.height, t2.pixels, t2.width, t2.height, type);
  if (F & (TRI_TWOSIDED | TRI_BACKSIDE)) {
    // The reverse side is the same triangle with its corners in opposite order, which turns the
    // winding round. The coordinates travel with their corners, so the texture stays in place.
    tzPolyVertex w[3] = {v[2], v[1], v[0]};
    UV_Tex_Poly(&context_, 3, w, t1.pixels, t1.width, t1.height, t2.pixels, t2.width, t2.height, type);
  }
  return 1;
}

int tz3Dsoftware::Sprite3D(const float* coord, float width, float height, int tex, int mode) {
  if (NotInitSoft(this, "Sprite3D")) return 0;
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3Dsoftware::Sprite3D outside StartRender-EndRender block");
    return 0;
  }
  if (!coord) {
    tz3DError(10, "parameter coord is NULL tz3Dsoftware::Sprite3D");
    return 0;
  }
  if (!SlotValid(tex)) {
    tz3DError(10, "illegal texture handle in tz3Dsoftware::Sprite3D");
    return 0;
  }
  const TextureSlot& s = slots_[tex];
  if (s.format != TEXFORMAT_STANDARD) {
    tz3DError(8, "texture format TEXFORMAT_STANDARD expected in tz3Dsoftware::Sprite3D");
    return 0;
  }
  // Other modes and sizes that are zero, negative or not a number draw nothing but are no error.
  if (mode != SPRITE_ADDITIVE || !(width > 0) || !(height > 0)) return 1;
  float p[3];
  Transform(p, coord);
  // The check comes after the transformation here, so it also catches a finite point that
  // overflows on the way.
  if (!Finite3(p)) return 1;
  // One factor serves width and height, so the sprite keeps its proportions.
  float scale = columnLength_[0];
  Additive3DSprite(&context_, p, scale * width, scale * height, s.pixels, s.width, s.height);
  return 1;
}

// Makes the checks of TexturedTri once for the whole model, so that a bad model gives one error
// instead of one for each face. A rule changed there has to be changed here too.
int tz3Dsoftware::RenderModel(tzModel* model) {
  if (NotInitSoft(this, "RenderModel")) return 0;
  if (!rendering_) {
    tz3DError(8, "illegal call to tz3Dsoftware::RenderModel outside StartRender-EndRender block");
    return 0;
  }
  if (!model || !model->vertices || !model->faces) {
    tz3DError(10, "v is NULL in tz3Dsoftware::RenderModel");
    return 0;
  }
  const int F = model->flags;
  const bool useTex2 = (F & kTriUsesTexture2) != 0;
  const bool needUv1 = !(F & (TRI_ENVMAP1 | TRI_WIRE));
  const bool needUv2 = useTex2 && !(F & TRI_ENVMAP2);
  const bool needNorm = (F & (TRI_ENVMAP1 | TRI_ENVMAP2)) != 0;
  if (needUv1 && !model->uv1) {
    tz3DError(10, "uv1 is NULL in tz3Dsoftware::RenderModel");
    return 0;
  }
  if (needUv2 && !model->uv2) {
    tz3DError(10, "uv2 is NULL in tz3Dsoftware::RenderModel");
    return 0;
  }
  if (needNorm && !model->normals) {
    tz3DError(10, "norm is NULL in tz3Dsoftware::RenderModel");
    return 0;
  }
  if (!SlotValid(model->tex1)) {
    tz3DError(10, "illegal texture1 handle in tz3Dsoftware::RenderModel");
    return 0;
  }
  if (useTex2 && !SlotValid(model->tex2)) {
    tz3DError(10, "illegal texture2 handle in tz3Dsoftware::RenderModel");
    return 0;
  }
  if (slots_[model->tex1].format != TEXFORMAT_STANDARD) {
    tz3DError(8, "texture format TEXFORMAT_STANDARD expected for texture1 in tz3Dsoftware::RenderModel");
    return 0;
  }
  if ((F & TRI_CMULTIALPHA) && slots_[model->tex2].format != TEXFORMAT_ALPHA) {
    tz3DError(
        8, "texture format TEXFORMAT_ALPHA expected for texture2 (cmultialpha) in tz3Dsoftware::RenderModel");
    return 0;
  }
  if ((F & (TRI_CMULTIADD | TRI_CMULTISUBB)) && slots_[model->tex2].format != TEXFORMAT_STANDARD) {
    tz3DError(8,
              "texture format TEXFORMAT_STANDARD expected for texture2 (cmultiadd/subb) in "
              "tz3Dsoftware::RenderModel");
    return 0;
  }
  // TexturedTri replaces the -1 by slot 0 before anything is looked up.
  const int tex2 = useTex2 ? model->tex2 : -1;
  // Counts beyond the arrays, and faces naming vertices that do not exist, are skipped.
  const int vertexCount = model->vertexCount < model->maxVertices ? model->vertexCount : model->maxVertices;
  const int faceCount = model->faceCount < model->maxFaces ? model->faceCount : model->maxFaces;
  for (int f = 0; f < faceCount; ++f) {
    const uint32_t* idx = model->faces + 3 * f;
    if (idx[0] >= static_cast<uint32_t>(vertexCount) || idx[1] >= static_cast<uint32_t>(vertexCount) ||
        idx[2] >= static_cast<uint32_t>(vertexCount))
      continue;
    // Only the arrays that the flags call for are filled; the others stay undefined and are passed
    // on as null below.
    float poly[9], uv1[6], uv2[6], norm[9];
    for (int k = 0; k < 3; ++k) {
      uint32_t i = idx[k];
      std::memcpy(poly + 3 * k, model->vertices + 3 * i, 3 * sizeof(float));
      if (needUv1) std::memcpy(uv1 + 2 * k, model->uv1 + 2 * i, 2 * sizeof(float));
      if (needUv2) std::memcpy(uv2 + 2 * k, model->uv2 + 2 * i, 2 * sizeof(float));
      if (needNorm) std::memcpy(norm + 3 * k, model->normals + 3 * i, 3 * sizeof(float));
    }
    // The model's own flags are passed on, because TexturedTri applies flipSides_ itself and doing
    // it here as well would cancel it. The result is ignored, so a refused face does not end the
    // loop.
    TexturedTri(poly, needUv1 ? uv1 : nullptr, needUv2 ? uv2 : nullptr, needNorm ? norm : nullptr,
                model->tex1, tex2, F);
  }
  return 1;
}

}  // namespace kova

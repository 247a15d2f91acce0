// Scene materials: records derived from 3DS materials, texture sizes, picture loading, blur,
// generated light maps, and the engine textures of the MaterialSet.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "platform/platform.h"

namespace kova {

namespace {

// Colours are 0xRRGGBB: shifts 16, 8 and 0 pick red, green and blue. Masking after the shift drops
// the top byte and sign bits, so a negative c still gives 0 to 255.
int Channel(int32_t c, int shift) { return (c >> shift) & 0xFF; }
// Nothing is masked here, so each channel must already be 0 to 255; a larger or negative one would
// spill into its neighbours.
int32_t Pack(int r, int g, int b) { return (r << 16) | (g << 8) | b; }
int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Adds v to each channel of c, saturating at 255.
int32_t AddToChannels(int32_t c, int v) {
  return Pack(Clamp255(Channel(c, 16) + v), Clamp255(Channel(c, 8) + v), Clamp255(Channel(c, 0) + v));
}

bool PictureExtension(const char* name) {
  static const char* const kExtensions[] = {"bmp", "dib", "rle",  "jpg", "jpeg", "jif", "png",
                                            "pct", "tif", "tiff", "tga", "pcx",  "gif"};
  const char* dot = std::strrchr(name, '.');
  // A name without a dot, or ending in one, is compared whole, so plain "png" passes while "photo"
  // does not.
  const char* ext = (dot && dot[1]) ? dot + 1 : name;
  for (const char* e : kExtensions)
    if (platform::EqualNoCase(ext, e)) return true;
  return false;
}

// Returns a malloc block that the caller releases with std::free, or null when memory runs out.
// The colour is stored whole, top byte included.
uint32_t* Filled(int w, int h, uint32_t colour) {
  uint32_t* b = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(w) * h));
  if (b)
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) b[i] = colour;
  return b;
}

// Renders a lit sphere filling a w by h map, in the given colour. lx, ly give the light's
// direction in the picture plane. Each count of power is one squaring, so power 3 raises the
// brightness to its 8th power. The caller frees the result; null means an empty size or no memory.
uint32_t* LightMap(int w, int h, int32_t colour, int power, float lx, float ly, bool specular) {
  if (w <= 0 || h <= 0) return nullptr;
  uint32_t* map = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(w) * h));
  if (!map) return nullptr;
  float L[3];
  float l2 = lx * lx + ly * ly;
  // Inside the unit circle the third component completes a unit vector: -0.1, -0.3 gives l2 = 0.1
  // and a depth of about 0.949. Outside it the direction is scaled back to length 1 and lies flat
  // in the picture plane.
  if (l2 <= 1) {
    L[0] = lx;
    L[1] = ly;
    L[2] = std::sqrt(1 - l2);
  } else {
    float l = std::sqrt(l2);
    L[0] = lx / l;
    L[1] = ly / l;
    L[2] = 0;
  }
  // Shrinks the coordinates slightly so that the middle of the left and top edges stays on the
  // sphere. With w = 256, x = 0 maps to -0.992 instead of -1, where d would be 0 and the pixel
  // black.
  const float fx = static_cast<float>(w) / static_cast<float>(w + 2);
  const float fy = static_cast<float>(h) / static_cast<float>(h + 2);
  const float f[3] = {Channel(colour, 16) * 0.003921569f, Channel(colour, 8) * 0.003921569f,
                      Channel(colour, 0) * 0.003921569f};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float px = (2.0f * x / w - 1) * fx, py = (2.0f * y / h - 1) * fy;
      float d = 1 - px * px - py * py;
      uint32_t& out = map[static_cast<size_t>(y) * w + x];
      // The corners lie off the sphere and stay black, which adds nothing when LightTexture sums
      // the maps.
      if (d <= 0) {
        out = 0;
        continue;
      }
      float n[3] = {px, py, -std::sqrt(d)};
      float nl = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
      // Diffuse is the cosine between normal and light; specular is the depth component of the
      // light mirrored about the normal. At the centre n is (0, 0, -1), so both equal L[2].
      float v = specular ? 2 * nl * n[2] - L[2] : -nl;
      // Must come before the squaring, which would turn a side facing away from the light into a
      // bright one.
      if (v < 0) v = 0;
      // Squaring stops changing v at 0, 1 or infinity, which it reaches within some 60 steps:
      // a huge power from a damaged file costs no more than that.
      for (int i = 0; i < power && v * v != v; ++i) v *= v;
      int c[3];
      for (int k = 0; k < 3; ++k) {
        float s = v * f[k] * 255;
        // Not a number (a light direction of infinite or undefined size) counts as no light.
        c[k] = s >= 255 ? 255 : s > 0 ? static_cast<int>(s) : 0;
      }
      out = static_cast<uint32_t>(Pack(c[0], c[1], c[2]));
    }
  return map;
}

}  // namespace

SceneMaterial DefaultSceneMaterial() {
  SceneMaterial m;
  m.tex[0].baseColour = Pack(176, 176, 176);
  m.tex[0].specColour = Pack(64, 64, 64);
  m.tex[0].diffColour = Pack(64, 64, 64);
  m.tex[0].lightX = 0;
  m.tex[0].lightY = 0;
  m.tex[1].baseColour = Pack(128, 128, 128);
  m.tex[1].specColour = Pack(128, 96, 96);
  m.tex[1].diffColour = Pack(32, 32, 32);
  m.tex[1].lightX = -0.1f;
  m.tex[1].lightY = -0.3f;
  return m;
}

// Smallest power of two not below n, kept within 2 to 1024: 100 gives 128, 1 gives 2, and 3000
// gives 1024. The result can therefore be smaller than n, and callers cut their sizes to match.
int Pow2Up(int n) {
  if (n < 2) return 2;
  int p = 2;
  while (p < n && p < 1024) p <<= 1;
  return p;
}

int NearestPow2(int n) {
  long long p = 1;
  if (n >= 2)
    while (p < n) p <<= 1;
  // p is now the power at or above n. Comparing squares puts the switch at p divided by the square
  // root of 2: 90 goes down to 64 (8100 < 8192), 91 goes up to 128. The 64-bit type keeps the
  // squares from overflowing.
  if (static_cast<long long>(n) * n < (p * p) / 2) p /= 2;
  if (p < 2) p = 2;
  if (p > 1024) p = 1024;
  return static_cast<int>(p);
}

// Loads the whole picture just to learn its size, then releases it. The outputs are written only
// on success.
int ProbePicture(const char* name, int* width, int* height) {
  if (!name || !PictureExtension(name)) return 0;
  int w = 0, h = 0;
  uint32_t* p = LoadJpeg(name, &w, &h, 1);
  if (!p) return 0;
  FreePixels(p);
  *width = w;
  *height = h;
  return 1;
}

// Smooths with a 3 by 3 kernel whose weights add up to 16: a lone 160 on black becomes 40, with 20
// beside it and 10 at the corners. The outermost rows and columns keep their values, and rowLength
// may exceed w. Without memory for the copy the buffer stays as it was.
void BlurPass(uint32_t* buffer, int rowLength, int w, int h) {
  if (w < 3 || h < 3) return;
  size_t n = static_cast<size_t>(rowLength) * h;
  uint32_t* copy = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
  if (!copy) return;
  // Sums are read from this copy, since pixels already blurred would otherwise feed into their
  // right and lower neighbours.
  std::memcpy(copy, buffer, n * sizeof(uint32_t));
  static const int kWeights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  for (int y = 1; y <= h - 2; ++y)
    for (int x = 1; x <= w - 2; ++x) {
      int sum[3] = {};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          uint32_t p = copy[static_cast<size_t>(y + dy) * rowLength + x + dx];
          int wgt = kWeights[(dy + 1) * 3 + dx + 1];
          sum[0] += wgt * ((p >> 16) & 0xFF);
          sum[1] += wgt * ((p >> 8) & 0xFF);
          sum[2] += wgt * (p & 0xFF);
        }
      buffer[static_cast<size_t>(y) * rowLength + x] =
          static_cast<uint32_t>(Pack(sum[0] / 16, sum[1] / 16, sum[2] / 16));
    }
  std::free(copy);
}

uint32_t* DiffuseMap(int w, int h, int32_t colour, int power, float lx, float ly) {
  return LightMap(w, h, colour, power, lx, ly, false);
}

uint32_t* SpecularMap(int w, int h, int32_t colour, int power, float lx, float ly) {
  return LightMap(w, h, colour, power, lx, ly, true);
}

// Sums base colour, diffuse and specular light into a layer L, then shifts each picture channel by
// 2 * L - 256. A light of 128 changes nothing: a channel of 100 becomes 196 under light 176 and 36
// under light 96. The buffer is written only in the last loop, so a failed allocation leaves it
// untouched.
void LightTexture(uint32_t* buffer, int w, int h, int rowLength, const MaterialTexture& t) {
  if (w <= 0 || h <= 0) return;
  uint32_t* L = Filled(w, h, static_cast<uint32_t>(t.baseColour) & 0xFFFFFF);
  if (!L) return;
  for (int pass = 0; pass < 2; ++pass) {
    int32_t colour = pass == 0 ? t.diffColour : t.specColour;
    // A black light would add zero everywhere, so its map is not computed.
    if (colour == 0) continue;
    uint32_t* m = pass == 0 ? DiffuseMap(w, h, colour, t.diffPower, t.lightX, t.lightY)
                            : SpecularMap(w, h, colour, t.specPower, t.lightX, t.lightY);
    if (!m) {
      std::free(L);
      return;
    }
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      int32_t a = static_cast<int32_t>(L[i]), b = static_cast<int32_t>(m[i]);
      L[i] = static_cast<uint32_t>(Pack(std::min(255, Channel(a, 16) + Channel(b, 16)),
                                        std::min(255, Channel(a, 8) + Channel(b, 8)),
                                        std::min(255, Channel(a, 0) + Channel(b, 0))));
    }
    std::free(m);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = buffer[static_cast<size_t>(y) * rowLength + x];
      int32_t l = static_cast<int32_t>(L[static_cast<size_t>(y) * w + x]);
      int32_t q = static_cast<int32_t>(p);
      p = static_cast<uint32_t>(Pack(Clamp255(Channel(q, 16) + 2 * Channel(l, 16) - 256),
                                     Clamp255(Channel(q, 8) + 2 * Channel(l, 8) - 256),
                                     Clamp255(Channel(q, 0) + 2 * Channel(l, 0) - 256)));
    }
  std::free(L);
}

// Returns a power-of-two buffer with the picture scaled to W by H in its first rows and columns
// and pad in the rest. The caller frees it with std::free; on null, outW and outH are not set.
uint32_t* LoadTexturePicture(const char* name, int W, int H, int32_t pad, int* outW, int* outH) {
  if (!PictureExtension(name)) return nullptr;
  int sw = 0, sh = 0;
  uint32_t* pic = LoadJpeg(name, &sw, &sh, 1);
  if (!pic) return nullptr;
  int Wp = Pow2Up(W), Hp = Pow2Up(H);
  // A requested size above the largest texture is cut to it, so the picture always fits.
  if (W > Wp) W = Wp;
  if (H > Hp) H = Hp;
  uint32_t* buffer = Filled(Wp, Hp, static_cast<uint32_t>(pad));
  if (!buffer) {
    FreePixels(pic);
    return nullptr;
  }
  // Source pixels per target pixel. Sampling takes the nearest one by truncation: a 512 wide
  // picture at W = 256 has fx = 2, so x = 10 reads column 20.
  const float fx = static_cast<float>(sw) / static_cast<float>(W > 0 ? W : 1);
  const float fy = static_cast<float>(sh) / static_cast<float>(H > 0 ? H : 1);
  for (int y = 0; y < H; ++y) {
    int sy = (sw == W && sh == H) ? y : static_cast<int>(y * fy);
    // Float rounding could carry the last row past the end of the picture.
    if (sy > sh - 1) sy = sh - 1;
    for (int x = 0; x < W; ++x) {
      int sx = (sw == W && sh == H) ? x : static_cast<int>(x * fx);
      if (sx > sw - 1) sx = sw - 1;
      buffer[static_cast<size_t>(y) * Wp + x] = pic[static_cast<size_t>(sy) * sw + sx];
    }
  }
  FreePixels(pic);
  *outW = Wp;
  *outH = Hp;
  return buffer;
}

// Loads, blurs and lights one texture. A picture that cannot be loaded is replaced by black, so
// lighting still gives a usable texture: base colour 176 alone yields grey 96. Null is returned
// only when that black buffer cannot be allocated.
uint32_t* LoadMaterialTexture(const MaterialTexture& t, int W, int H, int lit, int* outW, int* outH) {
  int Wp = 0, Hp = 0;
  uint32_t* buffer = LoadTexturePicture(t.bitmapName, W, H, t.baseColour, &Wp, &Hp);
  // The same cut as in LoadTexturePicture, so blur and light cover the picture area and leave the
  // padding alone.
  int w = std::min(W, Pow2Up(W)), h = std::min(H, Pow2Up(H));
  if (buffer && t.blur > 0) {
    float s = 0;
    // One pass for each started 0.07 of blur: 0.05 takes one pass, 0.2 takes three.
    do {
      BlurPass(buffer, Wp, w, h);
      s = s + 0.07f;
    } while (s < t.blur);
  }
  if (!buffer) {
    Wp = Pow2Up(W);
    Hp = Pow2Up(H);
    buffer = Filled(Wp, Hp, 0);
    if (!buffer) return nullptr;
  }
  if (lit) LightTexture(buffer, w, h, Wp, t);
  *outW = Wp;
  *outH = Hp;
  return buffer;
}

// ---- MaterialSet ----

MaterialSet::~MaterialSet() { Clear(nullptr); }

// Releases all records and leaves an empty set that ResizeMaterials can fill again.
// DeleteMaterialTextures checks its index against records_ and count_, so both must stay valid
// until the loop ends.
void MaterialSet::Clear(tz3D* engine) {
  if (!records_) return;
  for (int i = 0; i < count_; ++i) {
    if (engine) DeleteMaterialTextures(engine, i);
    SceneMaterial* r = records_[i];
    if (r) {
      // Without an engine the handles died with it; only the buffers are ours to free.
      for (MaterialTexture& t : r->tex)
        if (t.pixels && t.pixels != foreign_) std::free(t.pixels);
      delete r;
    }
  }
  delete[] records_;
  records_ = nullptr;
  count_ = 0;
}

// Existing records move over by pointer and new slots get defaults. Either the whole change
// succeeds or the old array is restored and 0 returned. Shrinking needs an engine to delete
// textures; growing does not.
int MaterialSet::ResizeMaterials(tz3D* engine, int n) {
  if (n < 0) return 0;
  SceneMaterial** fresh = new (std::nothrow) SceneMaterial*[n > 0 ? n : 1]();
  if (!fresh) return 0;
  for (int i = 0; i < n; ++i) {
    if (i < count_) {
      fresh[i] = records_[i];
      records_[i] = nullptr;
    } else {
      fresh[i] = new (std::nothrow) SceneMaterial(DefaultSceneMaterial());
      if (!fresh[i]) {
        // Failure can only happen at i >= count_: slots from count_ up hold new defaults to
        // delete, and the ones below go back to records_.
        for (int j = count_; j < i; ++j) delete fresh[j];
        for (int j = 0; j < count_ && j < n; ++j) records_[j] = fresh[j];
        delete[] fresh;
        return 0;
      }
    }
  }
  for (int i = n; i < count_; ++i) {
    // Tested on the first surplus slot, before anything has been deleted, so backing out is still
    // possible.
    if (!engine) {
      // Put back what was taken over; nothing changes.
      for (int j = 0; j < n && j < count_; ++j) records_[j] = fresh[j];
      for (int j = count_; j < n; ++j) delete fresh[j];
      delete[] fresh;
      return 0;
    }
    // Slots from n up were not moved, so records_ and the old count_ still reach them here. Going
    // from 5 to 3 handles slots 3 and 4.
    DeleteMaterialTextures(engine, i);
    delete records_[i];
  }
  delete[] records_;
  records_ = fresh;
  count_ = n;
  return 1;
}

// Returns a copy. Its handle and pixels still belong to the set, so the caller must not free them.
SceneMaterial MaterialSet::GetMaterial(int i) const {
  if (i < 0 || i >= count_ || !records_[i]) return DefaultSceneMaterial();
  return *records_[i];
}

// Replaces the record without rebuilding textures. The assignment covers handle and pixels too, so
// changes should start from GetMaterial's copy of the same slot.
void MaterialSet::SetMaterial(int i, const SceneMaterial& r) {
  if (i < 0 || i >= count_ || !records_[i]) return;
  *records_[i] = r;
}

// Picture textures take the nearest power of two per side, so 300 by 200 becomes 256 by 256. An
// unreadable picture gets 64, texmode 0 gets 256.
void MaterialSet::AutoSizeTextures(SceneMaterial& r) {
  for (MaterialTexture& t : r.tex) {
    int w = 0, h = 0;
    if (t.texmode == 0) {
      t.width = t.height = 256;
    } else if (ProbePicture(t.bitmapName, &w, &h)) {
      t.width = NearestPow2(w);
      t.height = NearestPow2(h);
    } else {
      t.width = t.height = 64;
    }
  }
}

int MaterialSet::BuildAllTextures(tz3D* engine) {
  for (int i = 0; i < count_; ++i) {
    // Deleting comes before GetMaterial so that the copy carries cleared handles, and because
    // BuildMaterialTextures overwrites the old pointers without freeing them.
    DeleteMaterialTextures(engine, i);
    BuildMaterialTextures(engine, i, GetMaterial(i));
  }
  return 1;
}

// Stores the record and creates its one or two textures. The slot's previous textures must already
// be deleted. If the second one fails, 0 is returned while the first stays in the record for
// DeleteMaterialTextures to release.
int MaterialSet::BuildMaterialTextures(tz3D* engine, int i, const SceneMaterial& record) {
  if (i < 0 || i >= count_ || !records_[i] || !engine || !textures_) return 0;
  *records_[i] = record;
  SceneMaterial& r = *records_[i];
  for (int t = 0; t < 2; ++t) {
    MaterialTexture& tex = r.tex[t];
    if (t == 1 && !r.useSecondTexture) {
      tex.handle = 0;
      tex.pixels = nullptr;
      break;
    }
    int W = tex.width > 0 ? tex.width : 0, H = tex.height > 0 ? tex.height : 0;
    int Wp = 0, Hp = 0;
    uint32_t* buffer;
    if (tex.texmode == 0) {
      Wp = Pow2Up(W);
      Hp = Pow2Up(H);
      buffer = Filled(Wp, Hp, static_cast<uint32_t>(tex.baseColour));
    } else {
      buffer = LoadMaterialTexture(tex, W, H, 1, &Wp, &Hp);
      // Inverts the three colour channels and leaves the top byte alone.
      if (buffer && t == 1 && r.invertSecond)
        for (size_t k = 0; k < static_cast<size_t>(Wp) * Hp; ++k) buffer[k] ^= 0xFFFFFF;
    }
    if (!buffer) {
      tex.handle = 0;
      tex.pixels = nullptr;
      return 0;
    }
    char name[32];
    std::snprintf(name, sizeof name, "mat%itex%i", i, t);
    int format = (t == 1 && r.secondType == 2) ? TEXFORMAT_ALPHA : TEXFORMAT_STANDARD;
    // The record owns the buffer from here on, even if NewTexture returns 0;
    // DeleteMaterialTextures frees it either way.
    tex.pixels = buffer;
    tex.handle = textures_->NewTexture(engine, name, buffer, Wp, Hp, format);
    // The hot region is the part covered by the picture, without padding: W = 300 in a 512 wide
    // texture gives 300 / 512, about 0.586.
    if (tex.handle)
      textures_->SetHotRegion(engine, tex.handle, 0, 0, static_cast<float>(std::min(W, Wp)) / Pow2Up(W),
                              static_cast<float>(std::min(H, Hp)) / Pow2Up(H));
  }
  return 1;
}

// Clears each handle and pointer after releasing it, so a repeated call does nothing. The handle
// screenHandle_ and the buffer foreign_ are only forgotten, not destroyed.
void MaterialSet::DeleteMaterialTextures(tz3D* engine, int i) {
  if (!engine || i < 0 || i >= count_ || !records_[i]) return;
  SceneMaterial& r = *records_[i];
  for (int t = 0; t < 2; ++t) {
    if (t == 1 && !r.useSecondTexture) break;
    MaterialTexture& tex = r.tex[t];
    if (tex.handle) {
      if (textures_ && tex.handle != screenHandle_) textures_->DelTexture(engine, tex.handle);
      tex.handle = 0;
    }
    if (tex.pixels) {
      if (tex.pixels != foreign_) std::free(tex.pixels);
      tex.pixels = nullptr;
    }
  }
}

// Unlike Clear, this keeps the records, so BuildAllTextures can recreate the textures from them.
void MaterialSet::DeleteAllMaterialTextures(tz3D* engine) {
  for (int i = 0; i < count_; ++i) DeleteMaterialTextures(engine, i);
}

// Translates a 3DS material into at most two texture layers. An index out of range returns the
// record with black colours and zero sizes.
SceneMaterial MaterialSet::MaterialFrom3DS(const Reader3DS& reader, int k) {
  SceneMaterial r;
  for (MaterialTexture& t : r.tex) {
    t = MaterialTexture();
    t.baseColour = t.specColour = t.diffColour = 0;
    t.lightX = -0.1f;
    t.lightY = -0.3f;
    t.width = t.height = 0;
  }
  if (k < 0 || k >= reader.materialCount) return r;
  const Material3DS& m = reader.materials[k];
  std::snprintf(r.name, sizeof r.name, "%s", m.name);
  r.trans = -1;
  // The float is widened before the comparison, so a stored 0.1f, slightly above 0.1 as a double,
  // already counts as transparent. The additive flag is tested afterwards and wins over this.
  if (static_cast<double>(m.transparency) > 0.1) r.trans = 0;
  if (m.flags & k3dsMatAdditive) r.trans = 1;
  r.wire = (m.flags & k3dsMatWire) ? 1 : 0;
  r.twoSided = (m.flags & k3dsMatTwoSided) ? 1 : 0;
  // Truncates and does not clamp, so components are expected within 0 to 1. Diffuse is scaled by
  // 178.5, 70 percent of 255: a full 1.0 becomes 178.
  auto pack = [](const float* c, float f) {
    return Pack(static_cast<int>(f * c[0]), static_cast<int>(f * c[1]), static_cast<int>(f * c[2]));
  };
  const int32_t S = pack(m.specular, 255.0f), D = pack(m.diffuse, 178.5f);
  // Used as the number of squarings in LightMap: shininess 0.5 gives 3, an exponent of 8.
  const int P = static_cast<int>(7 * m.shininess);
  // The current folder of the loose-file layer.
  const char* folder = ".";
  const bool textureMap = m.flags & k3dsMatTextureMap, reflection = m.flags & k3dsMatReflectionMap;
  if (textureMap) {
    std::snprintf(r.tex[0].bitmapName, sizeof r.tex[0].bitmapName, "%s\\%s", folder, m.texture.name);
    r.tex[0].blur = 0;
    // Grey 128 is the neutral light of LightTexture, and both light colours are still 0, so the
    // picture keeps its own colours.
    r.tex[0].baseColour = AddToChannels(0, 128);
    if (!reflection) {
      r.useSecondTexture = 1;
      // Below the neutral 128: where no light falls, channels are lowered by 64, and only the
      // highlights brighten.
      r.tex[1].baseColour = Pack(96, 96, 96);
      r.tex[1].specColour = S;
      r.tex[1].diffColour = D;
      r.tex[1].specPower = P;
      if (S == 0 && D == 0) r.useSecondTexture = 0;
    }
  }
  int flat[3] = {Channel(static_cast<int32_t>(m.flat), 16), Channel(static_cast<int32_t>(m.flat), 8),
                 Channel(static_cast<int32_t>(m.flat), 0)};
  if (!textureMap && !reflection) {
    int c[3];
    for (int i = 0; i < 3; ++i) {
      int a = Clamp255(static_cast<int>(256 * m.ambient[i] + flat[i]));
      // Maps 0..255 onto 128..255, so the base light never darkens.
      c[i] = std::min(255, a / 2 + 128);
    }
    r.tex[0].baseColour = Pack(c[0], c[1], c[2]);
    r.tex[0].specColour = S;
    r.tex[0].diffColour = D;
    r.tex[0].specPower = P;
  }
  if (reflection) {
    MaterialTexture* target = &r.tex[0];
    // A reflection alone takes the first layer; together with a texture map it moves to the
    // second.
    if (textureMap) {
      r.useSecondTexture = 1;
      target = &r.tex[1];
    }
    std::snprintf(target->bitmapName, sizeof target->bitmapName, "%s\\%s", folder, m.reflection.name);
    target->blur = m.reflectionBlur;
    int c[3];
    // With ambient 0.5 and flat 50 the sum is 178, 40 percent of it is 71, and the base colour
    // channel ends at 199.
    for (int i = 0; i < 3; ++i)
      c[i] = Clamp255(static_cast<int>(0.4 * static_cast<int>(256 * m.ambient[i] + flat[i])));
    target->baseColour = AddToChannels(Pack(c[0], c[1], c[2]), 128);
    target->specColour = S;
    target->diffColour = D;
    target->specPower = P;
  }
  // Has to come last, as the branches above may have switched the second layer on. A transparent,
  // additive or wire material with both maps thus loses its reflection.
  if (r.trans != -1 || r.wire) r.useSecondTexture = 0;
  return r;
}

}  // namespace kova

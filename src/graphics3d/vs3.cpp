// The 3VS loader and the start-up entry points of the outro's scene objects.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/report.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "platform/platform.h"
#include "vfs/vfs.h"

namespace kova {

// Holds the outro scene in one shared object and fills it in stages. CreateOutroScene stores the
// engine, texture manager and work block and makes the reader and renderer; LoadOutroScene imports
// the 3DS geometry and sizes the object settings and materials from it; LoadOutroSettings then
// overlays the 3VS file through load3vs, which refuses to run until the earlier stages have made
// their objects. FreeOutroScene empties the shared object, also after a stage that failed halfway.
OutroSceneObjects OutroScene;

namespace {

// The file's NUL-separated strings; each lookup scans from the start.
class VsFile {
 public:
  explicit VsFile(std::vector<char> bytes) : b_(std::move(bytes)) {}
  // The value of key, or null when missing.
  const char* Find(const char* key) {
    // The strings alternate between key and value, and a key carries a leading '@' that the caller
    // leaves out: "@n_mat", "2" answers Find("n_mat") with "2". Case is ignored and the first of
    // duplicate keys wins. A string in key position that is empty or lacks the '@' ends the
    // search, so keys after it are not found.
    size_t p = 0;
    while (p < b_.size()) {
      size_t keyStart = p;
      std::string k = Next(p);
      if (k.empty() || k[0] != '@') return nullptr;
      size_t valueStart = p;
      std::string v = Next(p);
      if (platform::EqualNoCase(k.c_str() + 1, key)) {
        value_ = v;
        (void)keyStart;
        (void)valueStart;
        return value_.c_str();
      }
    }
    return nullptr;
  }

 private:
  std::string Next(size_t& p) {
    size_t start = p;
    while (p < b_.size() && b_[p]) ++p;
    std::string s(b_.data() + start, p - start);
    // Steps over the terminator, except when the last string runs to the end of the file without
    // one.
    if (p < b_.size()) ++p;
    return s;
  }
  std::vector<char> b_;
  // Backs the pointer Find returns, so a result holds only until the next successful lookup.
  std::string value_;
};

// Reads typed values by formatted key. A missing key sets the sticky missing flag, which lets
// callers read a whole group and test once. A value that is present but does not parse sets
// nothing and leaves the output at its default.
struct Reader {
  VsFile& f;
  bool missing = false;
  const char* Get(const char* fmt, int a, int b = 0) {
    char key[64];
    std::snprintf(key, sizeof key, fmt, a, b);
    const char* v = f.Find(key);
    if (!v) missing = true;
    return v;
  }
  void Int(int32_t& out, const char* fmt, int a = 0, int b = 0) {
    const char* v = Get(fmt, a, b);
    int x;
    // %i takes the base from the prefix: "16" and "0x10" both give 16, while "010" gives 8.
    if (v && std::sscanf(v, "%i", &x) == 1) out = x;
  }
  void Float(float& out, const char* fmt, int a = 0, int b = 0) {
    const char* v = Get(fmt, a, b);
    float x;
    if (v && std::sscanf(v, "%f", &x) == 1) out = x;
  }
  void Str(char* out, size_t cap, const char* fmt, int a = 0, int b = 0) {
    const char* v = Get(fmt, a, b);
    if (v) std::snprintf(out, cap, "%s", v);
  }
};

// Strips a backslash path in place, so "maps\a.tga" becomes "a.tga". Source and destination
// overlap, hence memmove; the extra byte carries the terminator.
void KeepFileName(char* name) {
  const char* slash = std::strrchr(name, '\\');
  if (slash) std::memmove(name, slash + 1, std::strlen(slash + 1) + 1);
}

void ReadTexture(Reader& r, MaterialTexture& t, int m, int tn, int version) {
  r.Int(t.texmode, "mat%itex%itexmode", m, tn);
  r.Str(t.bitmapName, sizeof t.bitmapName, "mat%itex%ibitmapname", m, tn);
  r.Float(t.blur, "mat%itex%iblur", m, tn);
  r.Int(t.baseColour, "mat%itex%ibase_clr", m, tn);
  r.Int(t.specColour, "mat%itex%ispec_clr", m, tn);
  r.Int(t.specPower, "mat%itex%ispec", m, tn);
  r.Int(t.diffColour, "mat%itex%idiff_clr", m, tn);
  r.Int(t.diffPower, "mat%itex%idiff", m, tn);
  r.Float(t.lightX, "mat%itex%il_x", m, tn);
  r.Float(t.lightY, "mat%itex%il_y", m, tn);
  if (version == 1) {
    r.Int(t.freeze, "mat%itex%ifreeze", m, tn);
    r.Int(t.width, "mat%itex%iw", m, tn);
    r.Int(t.height, "mat%itex%ih", m, tn);
  } else {
    // The value is dropped, but the key must still exist, because a failed lookup marks the file
    // as illegal.
    int32_t ignored = 0;
    r.Int(ignored, "mat%itex%iuse_mapping", m, tn);
  }
  t.handle = 0;
  t.pixels = nullptr;
}

}  // namespace

// Returns 1 on success and 0 on failure. The counts and scale are checked before anything in the
// scene changes, so a file lacking them leaves the materials untouched.
int load3vs(const char* name) {
  OutroSceneObjects& o = OutroScene;
  if (!o.engine || !o.textures || !o.reader || !o.renderer || !o.materials) return 0;
  FileBytes whole = ReadWholeFile(name);
  if (whole.status() == WholeRead::Missing) return 0;
  const char* begin = reinterpret_cast<const char*>(whole.data());
  VsFile vs(std::vector<char>(begin, begin + whole.size()));
  Reader r{vs};
  auto illegal = [] {
    ReportException("Illegal 3VS-file");
    return 0;
  };
  int32_t nMat = 0, nObj = 0, version = 0;
  float scale = 0;
  r.Int(nMat, "n_mat");
  r.Int(nObj, "n_obj");
  if (r.missing) return illegal();
  // Looked up with Find first because version is optional: going straight through the Reader would
  // set missing. Without the key the file counts as version 0.
  if (vs.Find("version")) r.Int(version, "version");
  r.Float(scale, "scale");
  if (r.missing) return illegal();
  if (version != 0 && version != 1) return 0;
  o.renderer->SetSceneScale(scale);
  MaterialSet& set = *o.materials;
  set.DeleteAllMaterialTextures(o.engine);
  for (int m = 0; m < nMat; ++m) {
    SceneMaterial rec = DefaultSceneMaterial();
    r.Str(rec.name, sizeof rec.name, "mat%iname", m);
    if (version == 1) {
      r.Int(rec.trans, "mat%itrans", m);
      r.Int(rec.wire, "mat%iwire", m);
      r.Int(rec.useSecondTexture, "mat%iusesectex", m);
      r.Int(rec.secondType, "mat%isectype", m);
      r.Int(rec.invertSecond, "mat%iinvert_tex2", m);
      r.Int(rec.twoSided, "mat%itwosided", m);
      for (int t = 0; t < 2; ++t) ReadTexture(r, rec.tex[t], m, t, 1);
      if (r.missing) return illegal();
      KeepFileName(rec.tex[0].bitmapName);
      KeepFileName(rec.tex[1].bitmapName);
    } else {
      // Version 0 uses other keys and numbers its textures 1 and 2 instead of 0 and 1. The values
      // are read into a separate record, then translated to the version 1 fields.
      int32_t transType = 0, use2nd = 0;
      r.Int(transType, "mat%itranstype", m);
      r.Int(rec.wire, "mat%iwire", m);
      r.Int(use2nd, "mat%iuse_2nd", m);
      SceneMaterial old = DefaultSceneMaterial();
      for (int t = 0; t < 2; ++t) ReadTexture(r, old.tex[t], m, t + 1, 0);
      if (r.missing) return illegal();
      rec.useSecondTexture = use2nd;
      rec.secondType = 0;
      rec.invertSecond = 0;
      rec.twoSided = 0;
      // Type 1 becomes 0, type 2 becomes 1, and any other value becomes -1.
      rec.trans = transType == 1 ? 0 : transType == 2 ? 1 : -1;
      for (int t = 0; t < 2; ++t) {
        MaterialTexture& n = rec.tex[t];
        const MaterialTexture& p = old.tex[t];
        // The old texmode covered two fields: 1 stays texmode 1, while 2 becomes texmode 0 with
        // freeze set.
        n.texmode = p.texmode == 1 ? 1 : 0;
        n.freeze = p.texmode == 2 ? 1 : 0;
        std::memcpy(n.bitmapName, p.bitmapName, sizeof n.bitmapName);
        KeepFileName(n.bitmapName);
        n.blur = p.blur;
        n.baseColour = p.baseColour;
        n.specColour = p.specColour;
        n.specPower = p.specPower;
        n.diffColour = p.diffColour;
        n.diffPower = p.diffPower;
        n.lightX = p.lightX;
        n.lightY = p.lightY;
      }
      // Version 0 has no width and height keys, so the sizes are settled here, once the names are
      // in place.
      MaterialSet::AutoSizeTextures(rec);
    }
    // Records beyond the material set are parsed, and can still fail the load, but are not stored.
    if (m < set.Count()) {
      set.DeleteMaterialTextures(o.engine, m);
      set.SetMaterial(m, rec);
    }
  }
  set.BuildAllTextures(o.engine);
  for (int i = 0; i < nObj; ++i) {
    ObjectSettings s;
    r.Int(s.visible, "obj%ivisible", i);
    r.Int(s.sprite, "obj%isprite", i);
    r.Float(s.spriteW, "obj%isprite_w", i);
    r.Float(s.spriteH, "obj%isprite_h", i);
    r.Int(s.spriteVertex, "obj%isprite_vtx", i);
    r.Int(s.flags, "obj%iflags", i);
    if (r.missing) return illegal();
    // Version 0 objects get this flag whatever their flags key says.
    if (version == 0) s.flags |= kObjUseMapping;
    if (i < o.settingsCount) o.settings[i] = s;
  }
  // The screen texture: every material named kova shows the 512 x 256 work block.
  for (int m = 0; m < nMat && m < set.Count(); ++m) {
    SceneMaterial rec = set.GetMaterial(m);
    if (!platform::EqualNoCase(rec.name, "kova")) continue;
    set.DeleteMaterialTextures(o.engine, m);
    // Fetched again after the deletion, so that SetMaterial does not write back the copy taken
    // before it.
    rec = set.GetMaterial(m);
    // Created at the first match and shared by later ones. It views the work block directly, which
    // must therefore hold at least 512 * 256 * 4 = 524288 bytes.
    if (!o.screenTexture) {
      o.screenTexture = o.textures->NewTexture(o.engine, "##kova##", static_cast<uint32_t*>(o.workBlock), 512,
                                               256, TEXFORMAT_STANDARD);
      set.SetScreenTexture(o.screenTexture, o.workBlock);
    }
    rec.tex[0].handle = o.screenTexture;
    rec.tex[0].pixels = static_cast<uint32_t*>(o.workBlock);
    rec.tex[1].handle = 0;
    rec.tex[1].pixels = nullptr;
    set.SetMaterial(m, rec);
  }
  return 1;
}

bool CreateOutroScene(tz3D* engine, tzTextureManager* textures, void* workBlock) {
  OutroScene.engine = engine;
  OutroScene.textures = textures;
  OutroScene.workBlock = workBlock;
  OutroScene.reader = new (std::nothrow) Reader3DS(workBlock);
  if (!OutroScene.reader) {
    ReportException("- failed creating p3DS!");
    return false;
  }
  OutroScene.renderer = new (std::nothrow) rend3ds();
  if (!OutroScene.renderer) {
    ReportException("- failed creating rend3ds!");
    return false;
  }
  return true;
}

bool LoadOutroScene(const void* buffer, size_t size, const char* name) {
  OutroSceneObjects& o = OutroScene;
  if (!o.reader || !o.renderer || !o.engine) return false;
  if (!o.reader->load3ds(buffer, size, name)) {
    ReportException("- load3ds failed!");
    return false;
  }
  int n = o.reader->meshCount;
  // At least one element is allocated, even for a scene without meshes. The array must exist
  // before ImportScene, which receives it.
  o.settings = new (std::nothrow) ObjectSettings[n > 0 ? n : 1];
  if (!o.settings) {
    ReportException("- 3ds import failed: out of mem");
    return false;
  }
  o.settingsCount = n;
  if (!o.renderer->ImportScene(o.engine, o.reader, o.settings, n)) {
    ReportException("- 3ds import failed!");
    return false;
  }
  o.materials = new (std::nothrow) MaterialSet();
  if (!o.materials) return false;
  o.materials->SetTextureManager(o.textures);
  if (!o.materials->ResizeMaterials(o.engine, o.reader->materialCount)) return false;
  for (int k = 0; k < o.reader->materialCount; ++k) {
    SceneMaterial r = MaterialSet::MaterialFrom3DS(*o.reader, k);
    MaterialSet::AutoSizeTextures(r);
    o.materials->SetMaterial(k, r);
  }
  o.loaded = 1;
  return true;
}

bool LoadOutroSettings(const char* name) {
  if (!load3vs(name)) {
    ReportException("- load3vs failed!");
    return false;
  }
  return true;
}

// Works on a partly built or empty scene. The engine and texture manager pointers are cleared last
// because the materials and the screen texture are released through them. The work block is only
// forgotten, not freed; it stays with the caller.
void FreeOutroScene() {
  OutroSceneObjects& o = OutroScene;
  delete o.renderer;
  o.renderer = nullptr;
  delete o.reader;
  o.reader = nullptr;
  if (o.materials) {
    o.materials->Clear(o.engine);
    delete o.materials;
    o.materials = nullptr;
  }
  delete[] o.settings;
  o.settings = nullptr;
  o.settingsCount = 0;
  if (o.screenTexture && o.engine && o.textures) o.textures->DelTexture(o.engine, o.screenTexture);
  o.screenTexture = 0;
  o.loaded = 0;
  o.engine = nullptr;
  o.textures = nullptr;
  o.workBlock = nullptr;
}

// The scene goes first, since its textures are deleted through the engine, before the contexts are
// reset.
void ResetGraphics3d() {
  FreeOutroScene();
  tz3DResetErrors();
  tz3DsoftResetFog();
  tz3DsoftResetContexts();
  tz3DsoftCpuOverride = -1;
}

}  // namespace kova

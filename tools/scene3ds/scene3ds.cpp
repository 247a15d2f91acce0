// Writes the demo issue's 3D outro: outro.3ds through lib3ds (a framed screen showing the
// magazine, a spinning hierarchy of dummies and metal cubes with flares, a floor, a glass pane,
// a camera flight and lights) and outro.3vs with the drawing settings of its materials and
// objects, numbered as the engine's reader numbers them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics3d/reader3ds.h"
#include "lib3ds_build.h"
#include "platform/platform.h"

using namespace scene3ds;

namespace {

// A box from lo to hi (file axes, z up), 12 faces on one material, box-mapped.
void AddBox(Lib3dsFile* f, const char* name, Vec3 lo, Vec3 hi, const char* material) {
  std::vector<Vec3> p;
  std::vector<UV> uv;
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is hi.x,
  // lo.y, hi.z. The texture's u follows x and its v follows z.
  for (int i = 0; i < 8; ++i) {
    p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    uv.push_back({i & 1 ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f});
  }
  // Each row walks round the edge of one side, so cutting it from the first to the third corner
  // gives two triangles with the same winding. Swapping corners would flip or fold a side.
  const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  std::vector<Tri> t;
  for (const auto& s : q) {
    t.push_back({s[0], s[1], s[2], material, 0});
    t.push_back({s[0], s[2], s[3], material, 0});
  }
  AddMesh(f, name, p, t, uv);
}

// An upright quad in the x/z plane at y, mapped 0..1.
void AddQuad(Lib3dsFile* f, const char* name, float x0, float x1, float z0, float z1, float y,
             const char* material) {
  AddMesh(f, name, {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}},
          {{0, 1, 2, material, 0}, {0, 2, 3, material, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

// Ambient is 30 percent of the diffuse colour, so 0.8 gives 0.24, and specular is a fixed grey. A
// null map leaves the material untextured. The caller may still change the returned material until
// the file is saved.
Lib3dsMaterial* Material(Lib3dsFile* f, const char* name, Vec3 colour, const char* map) {
  Lib3dsMaterial* m =
      AddMaterial(f, name, {colour.x * 0.3f, colour.y * 0.3f, colour.z * 0.3f}, colour, {0.6f, 0.6f, 0.6f});
  if (map) std::strncpy(m->texture1_map.name, map, 63);
  m->shininess = 0.4f;
  return m;
}

// Builds everything in memory, then saves once. Faces refer to materials and nodes to meshes by
// name, so a renamed one must change everywhere, including the name tests in WriteSettings.
bool WriteScene(const std::string& path) {
  Lib3dsFile* f = lib3ds_file_new();
  f->frames = 300;
  f->segment_from = 0;
  // The segment includes both ends, so 300 frames end at 299, where the closing keys sit.
  f->segment_to = 299;
  // The screen's map makes the reader keep its texture coordinates (the picture is the page).
  Material(f, "kova", {1, 1, 1}, "outro.jpg");
  Material(f, "metal", {0.8f, 0.8f, 0.9f}, "metal.jpg");
  Material(f, "floor", {0.6f, 0.6f, 0.6f}, "floor.jpg");
  Lib3dsMaterial* flare = Material(f, "flare", {1, 0.9f, 0.6f}, "flare.bmp");
  flare->additive = 1;
  Lib3dsMaterial* glass = Material(f, "glass", {0.4f, 0.6f, 1}, nullptr);
  glass->transparency = 0.5f;

  AddQuad(f, "screen", -160, 160, -60, 100, 0, "kova");
  // The four bars are 16 units thick and just enclose the screen's -160..160 by -60..100. Top and
  // bottom span the full width and the sides fit between them, so no two bars overlap.
  AddBox(f, "frametop", {-176, -8, 100}, {176, 8, 116}, "metal");
  AddBox(f, "framebot", {-176, -8, -76}, {176, 8, -60}, "metal");
  AddBox(f, "frameleft", {-176, -8, -60}, {-160, 8, 100}, "metal");
  AddBox(f, "frameright", {160, -8, -60}, {176, 8, 100}, "metal");
  // Coordinates up to 4 repeat the picture four times along each side, once per 300 units.
  AddMesh(f, "floor", {{-600, -600, -120}, {600, -600, -120}, {600, 600, -120}, {-600, 600, -120}},
          {{0, 1, 2, "floor", 0}, {0, 2, 3, "floor", 0}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  // Both cubes are centred on the origin so that their nodes turn and scale them about their own
  // middle; the position keys move them out.
  AddBox(f, "cube1", {-20, -20, -20}, {20, 20, 20}, "metal");
  AddBox(f, "cube2", {-20, -20, -20}, {20, 20, 20}, "metal");
  std::vector<Vec3> sparks;
  for (int i = 0; i < 8; ++i) {
    // 0.785398 is an eighth of a turn, so the points lie 45 degrees apart on a circle of radius
    // 260, with the height waving by up to 20.
    float a = i * 0.785398f;
    sparks.push_back({260 * std::cos(a), 260 * std::sin(a), 20 * std::sin(3 * a)});
  }
  std::vector<Tri> sparkTris;
  // The loop makes 0-1-2 and 3-4-5 and stops at 6. The extra triangle takes in 6 and 7 and reuses
  // 0, so that each point belongs to a face. WriteSettings marks this mesh as a sprite object.
  for (int i = 0; i + 2 < 8; i += 3) sparkTris.push_back({i, i + 1, i + 2, "flare", 0});
  sparkTris.push_back({6, 7, 0, "flare", 0});
  AddMesh(f, "flares", sparks, sparkTris);
  // Stands at y -60, between the screen at 0 and the camera, whose keys all have y at -450 or
  // below.
  AddQuad(f, "glass", -220, 220, -100, 140, -60, "glass");

  Lib3dsCamera* cam = lib3ds_camera_new("cam");
  cam->position[0] = 0;
  cam->position[1] = -700;
  cam->position[2] = 60;
  cam->fov = 50;
  lib3ds_file_insert_camera(f, cam);
  Lib3dsLight* sun = lib3ds_light_new("sun");
  sun->position[0] = 300;
  sun->position[1] = -400;
  sun->position[2] = 500;
  sun->color[0] = sun->color[1] = sun->color[2] = 1;
  lib3ds_file_insert_light(f, sun);

  // Keyframes: every object gets a node; the spinning dummy carries the cubes and flares.
  for (const char* n : {"screen", "frametop", "framebot", "frameleft", "frameright", "floor", "glass"}) {
    // Id 0 is a placeholder that these nodes share. That works because none of them is looked up
    // as a parent.
    Lib3dsNode* node = AddObjectNode(f, n, 0, -1);
    AddLin3(node->data.object.pos_track, 0, {0, 0, 0});
  }
  // "$$$DUMMY" is the 3DS name for a node without a mesh. The first and last position keys are
  // equal, so the movement ends where it began.
  Lib3dsNode* spin = AddObjectNode(f, "$$$DUMMY", 0, -1, "spin");
  AddLin3(spin->data.object.pos_track, 0, {0, -40, 20});
  AddLin3(spin->data.object.pos_track, 150, {0, -80, 60});
  AddLin3(spin->data.object.pos_track, 299, {0, -40, 20});
  // Angles are relative to the key before, so three steps of 2.0944 add up to 6.2832, one full
  // turn about z, and the last pose matches the first.
  AddQuat(spin->data.object.rot_track, 0, 0, {0, 0, 1});
  AddQuat(spin->data.object.rot_track, 100, 2.0944f, {0, 0, 1});
  AddQuat(spin->data.object.rot_track, 200, 2.0944f, {0, 0, 1});
  AddQuat(spin->data.object.rot_track, 299, 2.0944f, {0, 0, 1});
  // The last three arguments are tension, ease to and ease from: the growth starts gently here and
  // settles gently at frame 120.
  AddLin3(spin->data.object.scl_track, 0, {0.6f, 0.6f, 0.6f}, 0, 0, 0.5f);
  AddLin3(spin->data.object.scl_track, 120, {1, 1, 1}, 0, 0.5f, 0);
  // Needed before the next nodes are added, because they look up their parent by id 100. With the
  // placeholder 0 the lookup would not single out this node. The number itself is arbitrary, as it
  // is replaced before saving.
  spin->node_id = 100;
  Lib3dsNode* c1 = AddObjectNode(f, "cube1", 0, 100);
  AddLin3(c1->data.object.pos_track, 0, {240, 0, 0});
  AddQuat(c1->data.object.rot_track, 0, 0, {1, 1, 0});
  // 6.0 radians is a little under a full turn.
  AddQuat(c1->data.object.rot_track, 299, 6.0f, {1, 1, 0});
  Lib3dsNode* c2 = AddObjectNode(f, "cube2", 0, 100);
  AddLin3(c2->data.object.pos_track, 0, {-240, 0, 0});
  AddLin3(c2->data.object.scl_track, 0, {1, 1, 1});
  AddLin3(c2->data.object.scl_track, 150, {1.5f, 1.5f, 1.5f});
  AddLin3(c2->data.object.scl_track, 299, {1, 1, 1});
  // Has no keys of its own, so its motion comes from the spinning parent.
  AddObjectNode(f, "flares", 0, 100);

  Lib3dsNode* cn = AddNode(f, lib3ds_node_new_camera(), "cam", 0, -1);
  AddLin3(cn->data.camera.pos_track, 0, {-500, -700, 300}, 0, 0, 0.3f);
  AddLin3(cn->data.camera.pos_track, 100, {0, -600, 80});
  AddLin3(cn->data.camera.pos_track, 200, {350, -450, 20});
  AddLin3(cn->data.camera.pos_track, 299, {0, -520, 40}, 0, 0.5f, 0);
  AddLin1(cn->data.camera.fov_track, 0, 55);
  AddLin1(cn->data.camera.fov_track, 299, 45);
  AddLin1(cn->data.camera.roll_track, 0, -8);
  AddLin1(cn->data.camera.roll_track, 299, 0);
  // A 3DS camera has two nodes, position and target, which belong together by having the same
  // name.
  Lib3dsNode* ct = AddNode(f, lib3ds_node_new_target(), "cam", 0, -1);
  AddLin3(ct->data.target.pos_track, 0, {0, 0, 20});
  AddLin3(ct->data.target.pos_track, 299, {0, 0, 30});
  Lib3dsNode* ln = AddNode(f, lib3ds_node_new_light(), "sun", 0, -1);
  AddLin3(ln->data.light.pos_track, 0, {300, -400, 500});
  // Replaces the placeholder ids, so it has to come after the last insertion and before the save.
  RenumberNodes(f);
  bool ok = lib3ds_file_save(f, path.c_str());
  // Frees the file whether or not the save worked, along with the inserted objects; pointers such
  // as spin are dead from here on.
  lib3ds_file_free(f);
  return ok;
}

// Collects the settings as records of "@key", a zero byte, the value and another zero byte.
// Records stay in the order of the Put calls.
struct Vs {
  std::string bytes;
  void Put(const std::string& key, const std::string& value) {
    bytes += "@" + key;
    // The zero is pushed as a character because appending the literal "\0" would add nothing.
    bytes.push_back('\0');
    bytes += value;
    bytes.push_back('\0');
  }
};

// Drawing settings, by material and object name, in the reader's numbering.
bool WriteSettings(const std::string& scenePath, const std::string& path) {
  // Reads the saved scene back through the engine's reader and takes material and object numbers
  // from it rather than from the order of insertion. WriteScene must therefore have finished
  // first. A scene the reader rejects stops here, before any settings are written.
  std::vector<unsigned char> b;
  if (kova::platform::ReadHostFile(scenePath, size_t(kova::kMax3dsFileBytes), &b) !=
      kova::platform::HostRead::Ok) {
    std::fprintf(stderr, "scene3ds: cannot read %s\n", scenePath.c_str());
    return false;
  }
  kova::Reader3DS reader;
  if (!reader.load3ds(b.data(), b.size(), "outro.3ds")) {
    std::fprintf(stderr, "scene3ds: the written scene does not load (%s)\n",
                 kova::Error3DSText(reader.lastError));
    return false;
  }
  Vs vs;
  vs.Put("n_mat", std::to_string(reader.materialCount));
  vs.Put("n_obj", std::to_string(reader.meshCount));
  vs.Put("version", "1");
  vs.Put("scale", "0");
  for (int m = 0; m < reader.materialCount; ++m) {
    const std::string name = reader.materials[m].name;
    const std::string p = "mat" + std::to_string(m);
    // These defaults are set afresh for each material, and the name tests below override some of
    // them. In the arrays, index 0 or 1 is the tex0 or tex1 group of keys. "kova" has no branch
    // and keeps them all.
    int trans = -1, sec = 0, secType = 0;
    std::string bitmap[2] = {"", ""};
    int texmode[2] = {0, 1};
    int base[2] = {0xB0B0B0, 0x808080}, spec[2] = {0x404040, 0x806060}, diff[2] = {0x404040, 0x202020};
    int size[2] = {64, 64};
    float blur[2] = {0, 0};
    if (name == "metal") {
      bitmap[0] = "metal.jpg";
      texmode[0] = 1;
      base[0] = 0x808080;
      // Only metal is written with usesectex 1, and only metal changes the colours at index 1.
      sec = 1;
      base[1] = 0x606060;
      spec[1] = 0xC0C0FF;
      diff[1] = 0x303040;
      size[0] = 128;
    } else if (name == "floor") {
      bitmap[0] = "floor.jpg";
      texmode[0] = 1;
      base[0] = 0x808080;
      spec[0] = diff[0] = 0;
      size[0] = 256;
      blur[0] = 0.1f;
    } else if (name == "flare") {
      // The BMP does not decode as a texture: a black picture lit into a glow.
      bitmap[0] = "flare.bmp";
      texmode[0] = 1;
      base[0] = 0x808080;
      spec[0] = 0xFFE0A0;
      diff[0] = 0x604020;
      trans = 1;
      size[0] = 64;
    } else if (name == "glass") {
      trans = 0;
      base[0] = 0x406080;
    } else if (name == "default") {
      base[0] = 0x909090;
    }
    vs.Put(p + "name", name);
    vs.Put(p + "trans", std::to_string(trans));
    vs.Put(p + "wire", "0");
    vs.Put(p + "usesectex", std::to_string(sec));
    vs.Put(p + "sectype", std::to_string(secType));
    vs.Put(p + "invert_tex2", "0");
    vs.Put(p + "twosided", name == "kova" || name == "glass" ? "1" : "0");
    for (int t = 0; t < 2; ++t) {
      // Keys are built from prefixes: material 2 with t = 1 gives names such as "mat2tex1blur".
      const std::string q = p + "tex" + std::to_string(t);
      vs.Put(q + "texmode", std::to_string(texmode[t]));
      // Without a bitmap the value stays empty; a bare folder path would otherwise be written.
      vs.Put(q + "bitmapname", bitmap[t].empty() ? "" : "C:\\kova\\" + bitmap[t]);
      vs.Put(q + "blur", std::to_string(blur[t]));
      char c[16];
      // Pads to six digits, so 0 is written as 0x000000. That is 8 characters and a terminator,
      // well within the buffer.
      std::snprintf(c, sizeof c, "0x%06X", base[t]);
      vs.Put(q + "base_clr", c);
      std::snprintf(c, sizeof c, "0x%06X", spec[t]);
      vs.Put(q + "spec_clr", c);
      vs.Put(q + "spec", "3");
      std::snprintf(c, sizeof c, "0x%06X", diff[t]);
      vs.Put(q + "diff_clr", c);
      vs.Put(q + "diff", "1");
      vs.Put(q + "l_x", t == 0 ? "-0.3" : "-0.1");
      vs.Put(q + "l_y", "-0.4");
      vs.Put(q + "freeze", "0");
      vs.Put(q + "w", std::to_string(size[t]));
      vs.Put(q + "h", std::to_string(size[t]));
    }
  }
  for (int o = 0; o < reader.meshCount; ++o) {
    const std::string name = reader.meshes[o].name;
    const std::string p = "obj" + std::to_string(o);
    // Matches the mesh name given in WriteScene; renaming the mesh there would silently turn the
    // sprites off.
    const bool sprite = name == "flares";
    vs.Put(p + "visible", "1");
    vs.Put(p + "sprite", sprite ? "1" : "0");
    vs.Put(p + "sprite_w", "90");
    vs.Put(p + "sprite_h", "90");
    vs.Put(p + "sprite_vtx", "0");
    vs.Put(p + "flags", name == "cube1" ? "10" : "8");
  }
  // Binary mode keeps the bytes unchanged on Windows, and streaming the string writes its full
  // length, embedded zeros included.
  std::ofstream out(path, std::ios::binary);
  out << vs.bytes;
  return static_cast<bool>(out);
}

}  // namespace

// The scene comes first because the settings are derived from the saved file. WriteSettings
// reports its own read and load errors, so main adds no message for it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scene3ds OUTDIR (writes OUTDIR/outro.3ds and OUTDIR/outro.3vs)\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteScene(dir + "/outro.3ds")) {
    std::fprintf(stderr, "scene3ds: cannot write %s/outro.3ds\n", dir.c_str());
    return 1;
  }
  return WriteSettings(dir + "/outro.3ds", dir + "/outro.3vs") ? 0 : 1;
}

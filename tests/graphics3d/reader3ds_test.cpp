// The 3DS reader against lib3ds on files lib3ds writes, and on hand-made damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chunks.h"
#include "graphics3d/reader3ds.h"
#include "lib3ds_build.h"
#include "lib3ds_scene.h"

using namespace kova;
using namespace scene3ds;

namespace {

// A scene with materials, two meshes (one mapped, with material groups), a dummy parent,
// a camera with target, an omni light and a spot light, and keyframes of every kind.
Lib3dsFile* BuildScene() {
  Lib3dsFile* f = lib3ds_file_new();
  f->frames = 60;
  f->segment_from = 0;
  f->segment_to = 60;
  Lib3dsMaterial* red = AddMaterial(f, "red", {0.2f, 0.1f, 0.1f}, {0.8f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f});
  std::strcpy(red->texture1_map.name, "metal.jpg");
  red->shininess = 0.25f;
  red->two_sided = 1;
  Lib3dsMaterial* glass = AddMaterial(f, "glass", {0.1f, 0.1f, 0.3f}, {0.3f, 0.3f, 0.9f}, {1, 1, 1});
  glass->transparency = 0.5f;
  glass->additive = 1;
  glass->use_wire = 1;
  std::strcpy(glass->reflection_map.name, "flare.bmp");

  std::vector<Vec3> cube = {{-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3},
                            {-1, -2, 3},  {1, -2, 3},  {1, 2, 3},  {-1, 2, 3}};
  std::vector<Tri> tris = {{0, 1, 2, "red", 0},   {0, 2, 3, "red", 0}, {4, 5, 6, "glass", 0},
                           {4, 6, 7, "glass", 0}, {0, 1, 5, "red", 0}, {0, 5, 4, nullptr, 0}};
  std::vector<UV> uvs = {{0, 0},        {1, 0},        {1, 1},       {0, 1},
                         {0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.9f}, {0.1f, 0.2f}};
  AddMesh(f, "box", cube, tris, uvs);
  AddMesh(f, "leaf", {{0, 0, 0}, {2, 0, 0}, {0, 0, 4}}, {{0, 1, 2, "glass", 0}});

  Lib3dsCamera* cam = lib3ds_camera_new("cam");
  cam->position[0] = 10;
  cam->position[1] = -20;
  cam->position[2] = 5;
  cam->target[0] = 0;
  cam->target[1] = 0;
  cam->target[2] = 1;
  cam->fov = 45;
  lib3ds_file_insert_camera(f, cam);
  Lib3dsLight* omni = lib3ds_light_new("lamp");
  omni->position[0] = 3;
  omni->position[1] = 4;
  omni->position[2] = 5;
  omni->color[0] = 1;
  omni->color[1] = 0.5f;
  omni->color[2] = 0.25f;
  lib3ds_file_insert_light(f, omni);
  Lib3dsLight* spot = lib3ds_light_new("spot");
  spot->spot_light = 1;
  spot->position[0] = -3;
  spot->position[1] = 1;
  spot->position[2] = 8;
  spot->spot[0] = 0;
  spot->spot[1] = 0;
  spot->spot[2] = 0;
  spot->color[0] = spot->color[1] = spot->color[2] = 1;
  spot->hot_spot = 20;
  spot->fall_off = 30;
  lib3ds_file_insert_light(f, spot);

  // Nodes in depth-first order, ids in that order.
  Lib3dsNode* box = AddObjectNode(f, "box", 0, -1);
  AddLin3(box->data.object.pos_track, 0, {1, 2, 3});
  AddLin3(box->data.object.pos_track, 30, {11, 2, -3});
  AddLin3(box->data.object.pos_track, 60, {4, 12, 6});
  AddLin3(box->data.object.scl_track, 0, {1, 1, 1});
  AddLin3(box->data.object.scl_track, 60, {2, 2, 2});
  AddQuat(box->data.object.rot_track, 0, 0, {0, 0, 1});
  AddQuat(box->data.object.rot_track, 30, 1.0f, {0, 0, 1});
  AddQuat(box->data.object.rot_track, 60, 0.5f, {0, 0, 1});
  AddBool(box->data.object.hide_track, 20);
  AddBool(box->data.object.hide_track, 40);
  Lib3dsNode* pivot = AddObjectNode(f, "$$$DUMMY", 1, -1, "pivot");
  AddLin3(pivot->data.object.pos_track, 0, {0, 0, 10});
  AddLin3(pivot->data.object.pos_track, 60, {0, 30, 10});
  Lib3dsNode* leaf = AddObjectNode(f, "leaf", 2, 1);
  AddLin3(leaf->data.object.pos_track, 0, {5, 0, 0});
  AddLin3(leaf->data.object.pos_track, 60, {5, 0, 6});
  Lib3dsNode* cn = AddNode(f, lib3ds_node_new_camera(), "cam", 3, -1);
  AddLin3(cn->data.camera.pos_track, 0, {10, -20, 5});
  AddLin3(cn->data.camera.pos_track, 60, {-10, -20, 15});
  AddLin1(cn->data.camera.fov_track, 0, 45);
  AddLin1(cn->data.camera.roll_track, 0, 0);
  Lib3dsNode* ct = AddNode(f, lib3ds_node_new_target(), "cam", 4, -1);
  AddLin3(ct->data.target.pos_track, 0, {0, 0, 1});
  Lib3dsNode* ln = AddNode(f, lib3ds_node_new_light(), "lamp", 5, -1);
  AddLin3(ln->data.light.pos_track, 0, {3, 4, 5});
  AddLin3(ln->data.light.pos_track, 30, {6, 4, 5});
  RenumberNodes(f);
  return f;
}

class Lib3dsScene : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempPath("scene.3ds");
    Lib3dsFile* f = BuildScene();
    ASSERT_TRUE(lib3ds_file_save(f, path_.c_str()));
    lib3ds_file_free(f);
    bytes_ = ReadAll(path_);
    ref_ = lib3ds_file_load(path_.c_str());
    ASSERT_NE(ref_, nullptr);
    ASSERT_EQ(ours_.load3ds(bytes_.data(), bytes_.size(), "scene.3ds"), 1) << ours_.lastError;
  }
  void TearDown() override {
    if (ref_) lib3ds_file_free(ref_);
    std::remove(path_.c_str());
  }
  int MeshIndex(const char* name) {
    for (int i = 0; i < ours_.meshCount; ++i)
      if (std::string(ours_.meshes[i].name) == name) return i;
    return -1;
  }
  std::string path_;
  std::vector<uint8_t> bytes_;
  Lib3dsFile* ref_ = nullptr;
  Reader3DS ours_;
};

TEST_F(Lib3dsScene, MeshesVerticesFacesAndMappingMatchLib3ds) {
  int count = 0;
  for (Lib3dsMesh* m = ref_->meshes; m; m = m->next) {
    ++count;
    int i = MeshIndex(m->name);
    ASSERT_GE(i, 0) << m->name;
    const Mesh3DS& mesh = ours_.meshes[i];
    ASSERT_EQ(mesh.vertexCount, static_cast<int>(m->points));
    ASSERT_EQ(mesh.faceCount, static_cast<int>(m->faces));
    const Vertex3DS* v = ours_.MeshVertices(i);
    for (unsigned k = 0; k < m->points; ++k) {
      // The file's Z-up (x, y, z) is held as (x, z, y).
      EXPECT_FLOAT_EQ(v[k].pos[0], m->pointL[k].pos[0]);
      EXPECT_FLOAT_EQ(v[k].pos[1], m->pointL[k].pos[2]);
      EXPECT_FLOAT_EQ(v[k].pos[2], m->pointL[k].pos[1]);
      EXPECT_FLOAT_EQ(v[k].unmapped, m->texels ? 0.0f : 1.0f);
    }
    const Face3DS* fc = ours_.MeshFaces(i);
    for (unsigned k = 0; k < m->faces; ++k) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(fc[k].v[c], m->faceL[k].points[c]);
      std::string want = m->faceL[k].material[0] ? m->faceL[k].material : "default";
      EXPECT_EQ(ours_.materials[fc[k].material].name, want) << "face " << k;
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(fc[k].hasUV[c], m->texels ? 1 : 0);
        if (!m->texels) continue;
        int p = m->faceL[k].points[c];
        EXPECT_FLOAT_EQ(fc[k].uv[2 * c], m->texelL[p][0]);
        EXPECT_FLOAT_EQ(fc[k].uv[2 * c + 1], 1.0f - m->texelL[p][1]);
      }
    }
  }
  EXPECT_EQ(count, ours_.meshCount);
  // Vertex normals are unit length (rounded down to 1e-5 steps).
  const Vertex3DS* v = ours_.MeshVertices(MeshIndex("box"));
  for (int k = 0; k < 8; ++k) {
    float l = std::sqrt(v[k].normal[0] * v[k].normal[0] + v[k].normal[1] * v[k].normal[1] +
                        v[k].normal[2] * v[k].normal[2]);
    EXPECT_NEAR(l, 1.0f, 1e-3f);
  }
}

TEST_F(Lib3dsScene, MaterialsMatchLib3ds) {
  ASSERT_EQ(std::string(ours_.materials[0].name), "default");
  int count = 0;
  for (Lib3dsMaterial* m = ref_->materials; m; m = m->next) {
    ++count;
    const Material3DS* o = nullptr;
    for (int i = 1; i < ours_.materialCount; ++i)
      if (std::string(ours_.materials[i].name) == m->name) o = &ours_.materials[i];
    ASSERT_NE(o, nullptr) << m->name;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(o->ambient[c], m->ambient[c], 1.0f / 255);
      EXPECT_NEAR(o->diffuse[c], m->diffuse[c], 1.0f / 255);
      EXPECT_NEAR(o->specular[c], m->specular[c], 1.0f / 255);
    }
    EXPECT_NEAR(o->transparency, m->transparency, 0.01f);
    EXPECT_NEAR(o->shininess, m->shininess, 0.01f);
    EXPECT_EQ((o->flags & k3dsMatTwoSided) != 0, m->two_sided != 0);
    EXPECT_EQ((o->flags & k3dsMatWire) != 0, m->use_wire != 0);
    EXPECT_EQ((o->flags & k3dsMatAdditive) != 0, m->additive != 0);
    EXPECT_EQ((o->flags & k3dsMatTextureMap) != 0, m->texture1_map.name[0] != 0);
    EXPECT_EQ((o->flags & k3dsMatReflectionMap) != 0, m->reflection_map.name[0] != 0);
    EXPECT_STREQ(o->texture.name, m->texture1_map.name);
    EXPECT_STREQ(o->reflection.name, m->reflection_map.name);
  }
  EXPECT_EQ(count + 1, ours_.materialCount);
}

TEST_F(Lib3dsScene, SetFrameAtKeysPutsNodesAtTheirPositionKeys) {
  ASSERT_EQ(ours_.dummyCount, 1);
  EXPECT_STREQ(ours_.dummies[0].name, "pivot");
  EXPECT_EQ(ours_.endFrame, 60);
  for (int frame : {0, 30, 60}) {
    ours_.SetFrame(static_cast<float>(frame));
    lib3ds_file_eval(ref_, static_cast<float>(frame));
    for (const char* name : {"box", "leaf"}) {
      Lib3dsNode* n = lib3ds_file_node_by_name(ref_, name, LIB3DS_OBJECT_NODE);
      ASSERT_NE(n, nullptr);
      const Mesh3DS& m = ours_.meshes[MeshIndex(name)];
      // lib3ds's node matrix holds the hierarchy too (leaf under the dummy).
      EXPECT_NEAR(m.node[9], n->matrix[3][0], 1e-3f) << name << " @" << frame;
      EXPECT_NEAR(m.node[10], n->matrix[3][2], 1e-3f) << name << " @" << frame;
      EXPECT_NEAR(m.node[11], n->matrix[3][1], 1e-3f) << name << " @" << frame;
    }
    Lib3dsNode* cn = lib3ds_file_node_by_name(ref_, "cam", LIB3DS_CAMERA_NODE);
    ASSERT_NE(cn, nullptr);
    EXPECT_NEAR(ours_.cameras[0].position[0], cn->data.camera.pos[0], 1e-3f);
    EXPECT_NEAR(ours_.cameras[0].position[1], cn->data.camera.pos[2], 1e-3f);
    EXPECT_NEAR(ours_.cameras[0].position[2], cn->data.camera.pos[1], 1e-3f);
    EXPECT_NEAR(ours_.cameras[0].fov, 45 * 0.017453292f, 1e-5f);
  }
  // Scale keys: 2 at the last key, so the box's rotation rows have length 2.
  const Mesh3DS& box = ours_.meshes[MeshIndex("box")];
  float l = std::sqrt(box.node[0] * box.node[0] + box.node[1] * box.node[1] + box.node[2] * box.node[2]);
  EXPECT_NEAR(l, 2.0f, 1e-4f);
  // Without a scale track the leaf stays at scale 1.
  const Mesh3DS& leaf = ours_.meshes[MeshIndex("leaf")];
  EXPECT_NEAR(leaf.node[0], 1.0f, 1e-6f);
  EXPECT_NEAR(leaf.node[4], 1.0f, 1e-6f);
  // The leaf's parent is the dummy, so its record names no parent object.
  EXPECT_EQ(leaf.parent, -1);
  EXPECT_TRUE(ours_.options & k3dsOptHierarchy);
}

TEST_F(Lib3dsScene, RotationAtKeysMatchesLib3dsAndHideTrackAlternates) {
  Lib3dsNode* n = lib3ds_file_node_by_name(ref_, "box", LIB3DS_OBJECT_NODE);
  const Mesh3DS& box = ours_.meshes[MeshIndex("box")];
  for (int frame : {0, 30, 60}) {
    ours_.SetFrame(static_cast<float>(frame));
    lib3ds_file_eval(ref_, static_cast<float>(frame));
    // The whole node matrix: rotation, scale and translation.
    EXPECT_EQ(NodeDifference(box.node, n->matrix, 1e-3f), "") << "@" << frame;
  }
  // Hide keys at 20 and 40 take 1, 0; a key counts only after its own frame.
  const struct {
    float t;
    int hide;
  } cases[] = {{0, 1}, {20, 1}, {21, 1}, {40, 1}, {41, 0}};
  for (const auto& c : cases) {
    ours_.SetFrame(c.t);
    EXPECT_EQ(box.flags & k3dsMeshHideValue, c.hide) << c.t;
  }
}

TEST_F(Lib3dsScene, LightsAndCamerasAreRead) {
  ASSERT_EQ(ours_.lightCount, 2);
  ASSERT_EQ(ours_.cameraCount, 1);
  const Light3DS& spot = ours_.lights[1];
  EXPECT_STREQ(spot.name, "spot");
  EXPECT_EQ(spot.spot, 1);
  EXPECT_FLOAT_EQ(spot.position[1], 8);
  const Light3DS& lamp = ours_.lights[0];
  EXPECT_FLOAT_EQ(lamp.colour[1], 0.5f);
  ours_.SetFrame(30);
  EXPECT_NEAR(lamp.position[0], 6, 1e-4f);
  EXPECT_NEAR(lamp.position[1], 5, 1e-4f);
  // Target from its track: (0, 0, 1) in the file's axes.
  EXPECT_NEAR(ours_.cameras[0].target[1], 1, 1e-4f);
  EXPECT_EQ(ours_.CameraMatrix(0), 1);
}

// ---- hand-made files ----

// One mesh: a triangle with optional mapping before or after its face list.
std::vector<uint8_t> TriangleFile(bool mapping, bool mappingAfterFaces, uint16_t faceFlags, const float* uv,
                                  const char* groupMaterial, const float* matrix = nullptr,
                                  uint8_t version = 3) {
  ChunkWriter w;
  w.Start(version);
  w.Begin(0xAFFF);
  w.Begin(0xA000);
  w.Str("mat");
  w.End();
  w.End();
  w.Begin(0x4000);
  w.Str("tri");
  w.Begin(0x4100);
  w.Begin(0x4110);
  w.U16(3);
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (float x : p) w.F(x);
  w.End();
  auto map = [&] {
    w.Begin(0x4140);
    w.U16(3);
    for (int i = 0; i < 6; ++i) w.F(uv[i]);
    w.End();
  };
  if (mapping && !mappingAfterFaces) map();
  if (matrix) {
    w.Begin(0x4160);
    for (int i = 0; i < 12; ++i) w.F(matrix[i]);
    w.End();
  }
  w.Begin(0x4120);
  w.U16(1);
  w.U16(0);
  w.U16(1);
  w.U16(2);
  w.U16(faceFlags);
  if (groupMaterial) {
    w.Begin(0x4130);
    w.Str(groupMaterial);
    w.U16(1);
    w.U16(0);
    w.End();
  }
  w.End();
  if (mapping && mappingAfterFaces) map();
  w.End();  // mesh
  w.End();  // object
  w.End();  // editor
  w.End();  // main
  return w.b;
}

TEST(Reader3DSFile, HeaderErrors) {
  Reader3DS r;
  EXPECT_EQ(r.load3ds(nullptr, 0, "x"), 0);
  EXPECT_EQ(r.lastError, kErr3dsNoData);
  std::vector<uint8_t> good = TriangleFile(false, false, 0, nullptr, nullptr);
  std::vector<uint8_t> notMM = good;
  notMM[0] = 'X';
  Reader3DS r2;
  EXPECT_EQ(r2.load3ds(notMM.data(), notMM.size(), "x"), 0);
  EXPECT_EQ(r2.lastError, kErr3dsFormat);
  std::vector<uint8_t> v0 = TriangleFile(false, false, 0, nullptr, nullptr, nullptr, 0);
  Reader3DS r3;
  EXPECT_EQ(r3.load3ds(v0.data(), v0.size(), "x"), 0);
  EXPECT_EQ(r3.lastError, kErr3dsVersion);
  // An editor chunk is required.
  ChunkWriter w;
  w.Begin(0x4D4D);
  for (int i = 0; i < 30; ++i) w.U8(3);
  w.End();
  Reader3DS r4;
  EXPECT_EQ(r4.load3ds(w.b.data(), w.b.size(), "x"), 0);
  EXPECT_EQ(r4.lastError, kErr3dsMesh);
  // Without keyframer data the file loads and the mesh sits at the track defaults.
  Reader3DS r5;
  ASSERT_EQ(r5.load3ds(good.data(), good.size(), "x"), 1);
  const float id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(r5.meshes[0].node[i], id[i]);
  EXPECT_EQ(r5.frameCount, 1);  // the scene as it stands: one frame
}

// Meshes of the given vertex and face counts (faces over the first three vertices), and an
// unknown chunk that pads the file to `size` bytes when that is larger.
std::vector<uint8_t> SizedFile(const std::vector<std::pair<int, int>>& meshes, size_t size = 0) {
  ChunkWriter w;
  w.Start();
  for (const auto& m : meshes) {
    std::vector<float> xyz(3 * static_cast<size_t>(m.first));
    for (int i = 0; i < m.first; ++i) {
      xyz[3 * i] = static_cast<float>(i % 3 == 1);
      xyz[3 * i + 1] = static_cast<float>(i % 3 == 2);
      xyz[3 * i + 2] = static_cast<float>(i / 3);
    }
    std::vector<uint16_t> corners;
    for (int i = 0; i < m.second; ++i) corners.insert(corners.end(), {0, 1, 2});
    w.Mesh("m", xyz, corners);
  }
  w.End();  // editor
  if (size > w.b.size() + 6) {
    w.Begin(0x7777);
    w.b.resize(size, 0);  // the pad chunk runs to the end of the file
    w.End();
  }
  w.End();  // main
  return w.b;
}

TEST(Reader3DSFile, ScenesPastTheBoundsFailAsTooLargeBeforeReading) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> meshes;
    size_t size;
    int loads;
  } cases[] = {
      {"one full mesh", {{kMax3dsVertices, kMax3dsFaces}}, 0, 1},
      {"faces over the bound", {{3, 40000}, {3, kMax3dsFaces - 40000 + 1}}, 0, 0},
      {"vertices over the bound", {{40000, 1}, {kMax3dsVertices - 40000 + 1, 1}}, 0, 0},
      {"a file of the largest size", {{3, 1}}, kMax3dsFileBytes, 1},
      {"a byte more", {{3, 1}}, kMax3dsFileBytes + 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = SizedFile(c.meshes, c.size);
    if (c.size) ASSERT_EQ(b.size(), c.size) << c.what;
    Reader3DS r;
    EXPECT_EQ(r.load3ds(b.data(), b.size(), "big.3ds"), c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(r.meshCount, static_cast<int>(c.meshes.size())) << c.what;
    } else {
      EXPECT_EQ(r.lastError, kErr3dsTooLarge) << c.what;
      EXPECT_EQ(r.meshCount, 0) << c.what;
      EXPECT_TRUE(r.vertices.empty() && r.faces.empty()) << c.what;
      EXPECT_STREQ(Error3DSText(r.lastError), "scene too large");
    }
  }
}

TEST(Reader3DSFile, MappingWrapAndMaterialGroups) {
  const float uv[6] = {0.95f, 0.5f, 0.05f, 0.5f, 0.1f, 0.5f};
  struct Case {
    bool mapping, after;
    uint16_t flags;
    const char* group;
    bool wantUV;
    float u[3];
    const char* material;
  } cases[] = {
      {true, false, 0x08, "mat", true, {0.95f, 1.05f, 1.1f}, "mat"},
      {true, false, 0x00, "nothere", true, {0.95f, 0.05f, 0.1f}, "default"},
      {true, true, 0x08, nullptr, false, {}, "default"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = TriangleFile(c.mapping, c.after, c.flags, uv, c.group);
    Reader3DS r;
    ASSERT_EQ(r.load3ds(b.data(), b.size(), "x"), 1);
    const Face3DS& f = r.faces[0];
    EXPECT_STREQ(r.materials[f.material].name, c.material);
    ASSERT_EQ(f.hasUV[0], c.wantUV ? 1 : 0);
    if (!c.wantUV) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(f.uv[2 * k], c.u[k], 1e-6f) << k;
      EXPECT_NEAR(f.uv[2 * k + 1], 0.5f, 1e-6f);
    }
  }
}

TEST(Reader3DSFile, MirroredMeshMatrixGivesAnUnmirroredFrame) {
  // x axis negated (determinant -1), origin (10, 0, 0); vertices in world space.
  const float mirrored[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
  std::vector<uint8_t> b = TriangleFile(false, false, 0, nullptr, nullptr, mirrored);
  Reader3DS r;
  ASSERT_EQ(r.load3ds(b.data(), b.size(), "x"), 1);
  // The first column is negated back to +x, so world x = 1 lands at object x = 1 - 10.
  EXPECT_FLOAT_EQ(r.vertices[1].pos[0], -9);
  EXPECT_FLOAT_EQ(r.vertices[0].pos[0], -10);
  EXPECT_FLOAT_EQ(r.vertices[2].pos[2], 1);  // file y becomes our z
  // A rotated, scaled matrix: 90 degrees about z, scale 2: world = local rotated and doubled.
  const float rotated[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 0, 0, 0};
  std::vector<uint8_t> b2 = TriangleFile(false, false, 0, nullptr, nullptr, rotated);
  Reader3DS r2;
  ASSERT_EQ(r2.load3ds(b2.data(), b2.size(), "x"), 1);
  // World (1, 0, 0) is local x axis (0, 2, 0)'s ... local = (0, -0.5, 0) in file axes.
  EXPECT_NEAR(r2.vertices[1].pos[0], 0, 1e-6f);
  EXPECT_NEAR(r2.vertices[1].pos[2], -0.5f, 1e-6f);
  EXPECT_NEAR(r2.vertices[2].pos[0], 0.5f, 1e-6f);
}

TEST(Reader3DSFile, DamagedFilesFailOrLoadWithoutReadingOutside) {
  std::vector<uint8_t> good = TriangleFile(true, false, 0x08, std::vector<float>(6, 0.5f).data(), "mat");
  // Every truncation and a sweep of single-byte damages must neither crash nor read outside
  // (AddressSanitizer watches a buffer of exactly the file's size).
  for (size_t n = 0; n <= good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    Reader3DS r;
    r.load3ds(cut.empty() ? nullptr : cut.data(), cut.size(), "x");
  }
  for (size_t i = 0; i < good.size(); ++i)
    for (uint8_t v : {0x00, 0x05, 0xFF}) {
      std::vector<uint8_t> bad = good;
      bad[i] = v;
      Reader3DS r;
      if (r.load3ds(bad.data(), bad.size(), "x"))
        for (const Face3DS& f : r.faces)
          for (int k = 0; k < 3; ++k) ASSERT_LT(f.v[k], r.meshes[f.mesh].vertexCount);
    }
}

}  // namespace

namespace {

// The records of `kovatool scene FILE --frame F`, split at tabs.
std::vector<std::vector<std::string>> SceneRecords(const std::string& file, float frame) {
  const std::string cmd = std::string(KOVA_BINARY_DIR) + "/tools/kovatool/kovatool scene " + file +
                          " --frame " + std::to_string(frame);
  std::vector<std::vector<std::string>> rows;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return rows;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::vector<std::string> fields;
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t start = 0, tab;
    while ((tab = s.find('\t', start)) != std::string::npos) {
      fields.push_back(s.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(s.substr(start));
    rows.push_back(fields);
  }
  if (pclose(p) != 0) rows.clear();
  return rows;
}

// kovatool scene prints what lib3ds reads: counts, vertices with the axes exchanged, and at a
// key frame the node translation equal to the position key; hide flags, pivots, dummies and
// spot cones as the keyframes give them.
TEST_F(Lib3dsScene, KovatoolSceneReportsWhatLib3dsReads) {
  std::vector<std::vector<std::string>> rows = SceneRecords(path_, 30);
  ASSERT_FALSE(rows.empty());
  Lib3dsMesh* box = lib3ds_file_mesh_by_name(ref_, "box");
  ASSERT_NE(box, nullptr);
  int vertices = 0, meshes = 0, faces = 0, dummies = 0;
  std::vector<std::string> materials;
  for (const auto& r : rows) {
    if (r[0] == "mesh") {
      ++meshes;
      if (r[1] == "box") {
        ASSERT_EQ(r.size(), 22u);
        EXPECT_EQ(std::stoi(r[2]), static_cast<int>(box->points));
        EXPECT_EQ(std::stoi(r[3]), static_cast<int>(box->faces));
        // The position key at frame 30: (11, 2, -3) in the file's axes.
        EXPECT_NEAR(std::stof(r[14]), 11, 1e-4);
        EXPECT_NEAR(std::stof(r[15]), -3, 1e-4);
        EXPECT_NEAR(std::stof(r[16]), 2, 1e-4);
        // Hide keys at 20 and 40: the first key's 1 holds until after frame 40; not hidden.
        EXPECT_EQ(r[17], "1");
        EXPECT_EQ(r[18], "0");
        for (int j = 19; j < 22; ++j) EXPECT_EQ(r[j], "0");
      }
      if (r[1] == "leaf") EXPECT_EQ(r[4], "pivot");
    }
    if (r[0] == "dummy") {
      ++dummies;
      ASSERT_EQ(r.size(), 18u);
      EXPECT_EQ(r[1], "pivot");
      EXPECT_EQ(r[2], "-");
      // Half way from (0, 0, 10) to (0, 30, 10), Y up.
      EXPECT_NEAR(std::stof(r[12]), 0, 1e-4);
      EXPECT_NEAR(std::stof(r[13]), 10, 1e-4);
      EXPECT_NEAR(std::stof(r[14]), 15, 1e-4);
    }
    if (r[0] == "light") {
      ASSERT_EQ(r.size(), 14u);
      if (r[1] == "spot") {
        EXPECT_EQ(r[11], "20");
        EXPECT_EQ(r[12], "30");
      } else {
        EXPECT_EQ(r[11], "-");
      }
    }
    if (r[0] == "vertex" && r[1] == "box") {
      int k = std::stoi(r[2]);
      ASSERT_LT(k, static_cast<int>(box->points));
      EXPECT_NEAR(std::stof(r[3]), box->pointL[k].pos[0], 1e-4);
      EXPECT_NEAR(std::stof(r[4]), box->pointL[k].pos[2], 1e-4);
      EXPECT_NEAR(std::stof(r[5]), box->pointL[k].pos[1], 1e-4);
      // The mapping as the engine holds it: v counted from the top.
      ASSERT_EQ(r.size(), 11u);
      EXPECT_NEAR(std::stof(r[6]), box->texelL[k][0], 1e-5);
      EXPECT_NEAR(std::stof(r[7]), 1.0f - box->texelL[k][1], 1e-5);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(r[8 + j], r[3 + j]);  // not morphing
      ++vertices;
    }
    if (r[0] == "face" && r[1] == "box") {
      int k = std::stoi(r[2]);
      ASSERT_LT(k, static_cast<int>(box->faces));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(std::stoi(r[3 + c]), box->faceL[k].points[c]) << "face " << k;
      EXPECT_EQ(r[6], box->faceL[k].material[0] ? box->faceL[k].material : "default") << "face " << k;
      ++faces;
    }
    if (r[0] == "material") materials.push_back(r[1]);
  }
  EXPECT_EQ(meshes, 2);
  EXPECT_EQ(dummies, 1);
  EXPECT_EQ(vertices, 8);
  EXPECT_EQ(faces, static_cast<int>(box->faces));
  std::vector<std::string> want = {"default"};
  for (Lib3dsMaterial* m = ref_->materials; m; m = m->next) want.push_back(m->name);
  EXPECT_EQ(materials, want);
}

}  // namespace

namespace {

// A morph track (lib3ds 1.3 does not write morph tracks, so the file is made by hand): mesh
// "a" blends from shape "a" into shape "b" between frames 0 and 10 (no ease), so frame 5 puts
// every morphed vertex half way.
TEST(Reader3DSMorph, MorphTrackBlendsBetweenShapes) {
  ChunkWriter w;
  w.Start();
  w.Mesh("a", {0, 0, 0, 2, 0, 0, 0, 0, 2}, {0, 1, 2});
  w.Mesh("b", {0, 4, 0, 2, 4, 0, 0, 4, 6}, {0, 1, 2});
  w.End();  // editor
  w.Begin(0xB000);
  w.Begin(0xB002);
  w.Begin(0xB010);
  w.Str("a");
  w.U16(0);
  w.U16(0);
  w.U16(0xFFFF);
  w.End();
  w.Begin(0xB026);
  w.U16(0);
  for (int i = 0; i < 8; ++i) w.U8(0);
  w.U32(2);
  w.U32(0);
  w.U16(0);
  w.Str("a");
  w.U32(10);
  w.U16(0);
  w.Str("b");
  w.End();
  w.End();
  w.End();
  w.End();
  std::vector<uint8_t> bytes = w.b;
  Reader3DS r;
  ASSERT_EQ(r.load3ds(bytes.data(), bytes.size(), "m"), 1);
  ASSERT_EQ(r.meshCount, 2);
  int ia = std::string(r.meshes[0].name) == "a" ? 0 : 1;
  r.SetFrame(5);
  r.ApplyMorph();
  const Mesh3DS& m = r.meshes[ia];
  ASSERT_TRUE(m.flags & k3dsMeshMorph);
  EXPECT_NEAR(m.morphFactor, 0.5f, 1e-6f);
  const Vertex3DS* v = r.MeshVertices(ia);
  // File (0, 4, 6) is our (0, 6, 4): half way from (0, 2, 0).
  EXPECT_NEAR(v[2].morphPos[1], 4, 1e-5f);
  EXPECT_NEAR(v[2].morphPos[2], 2, 1e-5f);
  EXPECT_NEAR(v[0].morphPos[2], 2, 1e-5f);
  // After the last key: the target shape itself.
  r.SetFrame(20);
  r.ApplyMorph();
  EXPECT_NEAR(r.MeshVertices(ia)[2].morphPos[1], 6, 1e-5f);
  // kovatool scene shows the morphed positions next to the shape's own, Y up.
  const std::string path = TempPath("morph.3ds");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  int seen = 0;
  for (const auto& row : SceneRecords(path, 5))
    if (row[0] == "vertex" && row[1] == "a" && row[2] == "2") {
      ASSERT_EQ(row.size(), 11u);
      EXPECT_EQ(row[4], "2");  // its own position: file (0, 0, 2)
      EXPECT_EQ(row[9], "4");  // half way to file (0, 4, 6): y up 4, z 2
      EXPECT_EQ(row[10], "2");
      ++seen;
    }
  EXPECT_EQ(seen, 1);
  std::remove(path.c_str());
}

}  // namespace

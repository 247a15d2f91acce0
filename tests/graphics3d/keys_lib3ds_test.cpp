// Keyframes against lib3ds at and between keys, on files lib3ds writes: parents by node id in
// any order, whole turns, eased keys, tension and bias, cameras and spots without tracks, and a
// mesh matrix of unequal axes.
#include <gtest/gtest.h>
#include <lib3ds/quat.h>
#include <lib3ds/vector.h>

#include <cmath>
#include <string>
#include <vector>

#include "chunks.h"
#include "graphics3d/reader3ds.h"
#include "lib3ds_build.h"
#include "lib3ds_scene.h"

using namespace kova;
using namespace scene3ds;

namespace {

constexpr float kPi = 3.14159265358979f;

void AddTriangle(Lib3dsFile* f, const char* name) {
  AddMesh(f, name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, nullptr, 0}});
}

// A rotation key with its spline values (lib3ds_build's AddQuat writes none).
void AddQuatTcb(Lib3dsQuatTrack& track, int frame, float angle, Vec3 axis, float tens, float cont, float bias,
                float easeTo = 0, float easeFrom = 0) {
  Lib3dsQuatKey* k = lib3ds_quat_key_new();
  Tcb(k->tcb, frame, tens, cont, bias, easeTo, easeFrom);
  k->angle = angle;
  k->axis[0] = axis.x;
  k->axis[1] = axis.y;
  k->axis[2] = axis.z;
  lib3ds_quat_track_insert(&track, k);
}

// M x Mt of the rotation rows; the largest distance from the identity.
float OffIdentity(const float* m) {
  float worst = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float d = m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2];
      worst = std::fmax(worst, std::fabs(d - (i == j ? 1.0f : 0.0f)));
    }
  return worst;
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A node tree whose ids are not in file order (lib3ds writes depth first, siblings by name):
// a dummy carries arm, arm carries hand, hand carries finger and thumb. Tracks are chosen so
// that both readers' splines agree everywhere: two-key positions, rotations of equal steps or
// between inner keys, and a rotation of four keys about changing axes.
TEST(Lib3dsKeys, ParentsByIdInAnyOrderMatchLib3dsAtAndBetweenKeys) {
  Lib3dsFile* f = lib3ds_file_new();
  f->frames = 60;
  for (const char* n : {"arm", "hand", "finger", "thumb"}) AddTriangle(f, n);
  Lib3dsNode* root = AddObjectNode(f, "$$$DUMMY", 20, -1, "root");
  AddLin3(root->data.object.pos_track, 0, {0, 0, 0});
  AddLin3(root->data.object.pos_track, 60, {30, 0, 10});
  for (int k = 0; k < 3; ++k) AddQuat(root->data.object.rot_track, 30 * k, k ? 1.0f : 0.0f, {0, 0, 1});
  AddLin3(root->data.object.scl_track, 0, {1, 1, 1});
  AddLin3(root->data.object.scl_track, 60, {1, 2, 0.5f});
  Lib3dsNode* arm = AddObjectNode(f, "arm", 3, 20);
  AddLin3(arm->data.object.pos_track, 0, {10, 0, 0});
  AddLin3(arm->data.object.pos_track, 60, {10, 5, 0});
  for (int k = 0; k < 3; ++k) AddQuat(arm->data.object.rot_track, 30 * k, k ? 0.6f : 0.0f, {1, 0, 0});
  Lib3dsNode* hand = AddObjectNode(f, "hand", 11, 3);
  AddLin3(hand->data.object.pos_track, 0, {0, 8, 0});
  AddLin3(hand->data.object.pos_track, 60, {0, 8, 4});
  for (int k = 0; k < 4; ++k) AddQuat(hand->data.object.rot_track, 20 * k, k ? 0.4f : 0.0f, {0, 1, 1});
  Lib3dsNode* finger = AddObjectNode(f, "finger", 1, 11);
  AddLin3(finger->data.object.pos_track, 0, {0, 0, 3});
  AddQuat(finger->data.object.rot_track, 0, 0, {0, 0, 1});
  AddQuat(finger->data.object.rot_track, 20, 0.5f, {1, 0, 0});
  AddQuat(finger->data.object.rot_track, 40, 0.5f, {0, 1, 0});
  AddQuat(finger->data.object.rot_track, 60, 0.3f, {0, 0, 1});
  Lib3dsNode* thumb = AddObjectNode(f, "thumb", 15, 11);
  AddLin3(thumb->data.object.pos_track, 0, {2, 0, 0});
  AddLin3(thumb->data.object.pos_track, 60, {2, 0, -2});
  Lib3dsPair s;
  ASSERT_NO_FATAL_FAILURE(s.Load(f, "ids.3ds"));
  const Reader3DS& r = s.ours;
  EXPECT_EQ(r.meshes[s.Mesh("arm")].parent, -1);  // under the dummy
  EXPECT_EQ(r.meshes[s.Mesh("hand")].parent, r.meshes[s.Mesh("arm")].number);
  EXPECT_EQ(r.meshes[s.Mesh("finger")].parent, r.meshes[s.Mesh("hand")].number);
  EXPECT_EQ(r.meshes[s.Mesh("thumb")].parent, r.meshes[s.Mesh("hand")].number);
  for (float t : {0.0f, 7.5f, 15.0f, 19.99f, 20.0f, 20.01f, 29.9f, 30.0f, 33.3f, 45.25f, 59.5f, 60.0f}) {
    s.ours.SetFrame(t);
    lib3ds_file_eval(s.ref, t);
    for (const char* name : {"arm", "hand", "finger", "thumb"})
      EXPECT_EQ(NodeDifference(r.meshes[s.Mesh(name)].node, s.Node(name)->matrix, 2e-3f), "")
          << name << " @" << t;
    EXPECT_EQ(NodeDifference(r.dummies[0].node, s.Node("$$$DUMMY")->matrix, 2e-3f), "") << "root @" << t;
  }
}

// Node trees made by hand: a file without ids links parents by their place among the nodes
// read before; with ids a parent may come after its child; a loop of ids is cut, not followed.
TEST(Lib3dsKeys, NodeIdsLinkParentsInAnyOrderAndLoopsAreCut) {
  struct Node {
    const char* mesh;
    int id;  // -1: no 0xB030 chunk
    int parent;
    float x;
  };
  auto file = [](const std::vector<Node>& nodes) {
    ChunkWriter w;
    w.Start();
    for (const Node& n : nodes) w.Mesh(n.mesh, {0, 0, 0}, {});
    w.End();  // editor
    w.Begin(0xB000);
    for (const Node& n : nodes) {
      w.Begin(0xB002);
      if (n.id >= 0) {
        w.Begin(0xB030);
        w.U16(static_cast<uint16_t>(n.id));
        w.End();
      }
      w.NodeHeader(n.mesh, n.parent);
      w.Begin(0xB020);
      w.TrackStart(1);
      w.U32(0);
      w.U16(0);
      w.F(n.x);
      w.F(0);
      w.F(0);
      w.End();
      w.End();
    }
    w.End();
    w.End();
    return w.b;
  };
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    std::vector<float> x;  // the translation each mesh gets, in file order
  } cases[] = {
      {"no ids: by place", {{"a", -1, -1, 1}, {"b", -1, 0, 10}, {"c", -1, 1, 100}}, {1, 11, 111}},
      {"no ids: a later place is no parent", {{"a", -1, 1, 1}, {"b", -1, -1, 10}}, {1, 10}},
      {"ids: children first", {{"c", 3, 2, 100}, {"b", 2, 1, 10}, {"a", 1, -1, 1}}, {111, 11, 1}},
      {"ids: a loop", {{"a", 5, 6, 1}, {"b", 6, 5, 10}, {"c", 7, 6, 100}}, {1, 11, 111}},
      {"ids: no such parent", {{"a", 4, 9, 1}, {"b", 5, 4, 10}}, {1, 11}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = file(c.nodes);
    Reader3DS r;
    ASSERT_EQ(r.load3ds(bytes.data(), bytes.size(), "t.3ds"), 1) << c.what;
    ASSERT_EQ(r.meshCount, static_cast<int>(c.x.size())) << c.what;
    r.SetFrame(0);
    for (int i = 0; i < r.meshCount; ++i)
      EXPECT_NEAR(r.meshes[i].node[9], c.x[i], 1e-4f) << c.what << " mesh " << i;
  }
}

// Rotation keys are turns relative to the key before, and a turn of k x 2 pi turns k times.
// At keys lib3ds's quaternions are right, between keys its slerp takes the short way; so the
// reference between keys is lib3ds's own rotation matrix of the angle a steady turn has reached.
TEST(Lib3dsKeys, WholeTurnsTurnTheirFullAngleAndStayRotations) {
  Lib3dsFile* f = lib3ds_file_new();
  f->frames = 90;
  struct Spin {
    const char* name;
    std::vector<std::pair<int, float>> keys;
    bool steady;  // equal turns per frame: the angle grows linearly
  } spins[] = {
      {"half_then_turn", {{0, 0}, {30, 0.5f}, {60, 2 * kPi}}, false},
      {"two_turns", {{0, 0}, {40, 4 * kPi}}, true},
      {"seven", {{0, 0}, {20, 7}}, true},
      {"seven_back", {{0, 0}, {20, -7}}, true},
      {"three_turns", {{0, 0}, {30, 2 * kPi}, {60, 2 * kPi}, {90, 2 * kPi}}, true},
  };
  for (const Spin& sp : spins) {
    AddTriangle(f, sp.name);
    Lib3dsNode* n = AddObjectNode(f, sp.name, 0, -1);
    for (const auto& k : sp.keys) AddQuat(n->data.object.rot_track, k.first, k.second, {0, 0, 1});
  }
  RenumberNodes(f);
  Lib3dsPair s;
  ASSERT_NO_FATAL_FAILURE(s.Load(f, "turns.3ds"));
  for (const Spin& sp : spins) {
    const float* node = s.ours.meshes[s.Mesh(sp.name)].node;
    // At every key: lib3ds's matrix.
    for (const auto& k : sp.keys) {
      s.ours.SetFrame(static_cast<float>(k.first));
      lib3ds_file_eval(s.ref, static_cast<float>(k.first));
      // Two keys get a middle one about an axis tilted by 0.00041: hence 1e-3.
      EXPECT_EQ(NodeDifference(node, s.Node(sp.name)->matrix, 1e-3f), "") << sp.name << " @" << k.first;
    }
    // Between keys: always a rotation, turning the whole angle in the angle's direction.
    const float first = static_cast<float>(sp.keys.front().first),
                last = static_cast<float>(sp.keys.back().first);
    float total = 0;
    for (const auto& k : sp.keys) total += k.second;
    s.ours.SetFrame(first);
    float previous = std::atan2(node[2], node[0]), turned = 0;
    bool backwards = false;  // a steady turn never goes back (a spline may overshoot)
    for (float t = first + 0.125f; t <= last; t += 0.125f) {
      s.ours.SetFrame(t);
      ASSERT_LT(OffIdentity(node), 1e-4f) << sp.name << " @" << t;
      float a = std::atan2(node[2], node[0]);
      float step = std::remainder(a - previous, 2 * kPi);
      backwards |= sp.steady && -step * total < -1e-6f;
      turned += step;
      previous = a;
      if (sp.steady) {
        // lib3ds's own matrix of a turn by the angle reached so far.
        Lib3dsVector axis = {0, 0, 1};
        Lib3dsQuat q;
        lib3ds_quat_axis_angle(q, axis, total * (t - first) / (last - first));
        Lib3dsMatrix want;
        lib3ds_matrix_identity(want);
        lib3ds_matrix_rotate(want, q);
        EXPECT_EQ(NodeDifference(node, want, 3e-3f), "") << sp.name << " @" << t;
      }
    }
    EXPECT_FALSE(backwards) << sp.name;
    // The angle about the file's z axis is our angle about y with its sign turned by the
    // exchange of axes.
    EXPECT_NEAR(-turned, total, 2e-3f) << sp.name;
  }
}

// Eased keys: at, just before and just after every key finite and at the key's value; between
// two keys the eased time is the plain time reshaped, so lib3ds (which does not ease) agrees at
// that reshaped time. The camera is the demo's: an ease-from on its first key, none after.
TEST(Lib3dsKeys, EasedKeysAreFiniteAndAtTheirValuesAtEveryKey) {
  Lib3dsFile* f = lib3ds_file_new();
  f->frames = 300;
  AddTriangle(f, "slide");
  AddTriangle(f, "spin");
  Lib3dsCamera* cam = lib3ds_camera_new("cam");
  cam->fov = 50;
  lib3ds_file_insert_camera(f, cam);
  Lib3dsNode* slide = AddObjectNode(f, "slide", 0, -1);
  AddLin3(slide->data.object.pos_track, 0, {0, 0, 0}, 0, 0, 0.5f);
  AddLin3(slide->data.object.pos_track, 60, {60, -30, 12}, 0, 0.25f, 0);
  Lib3dsNode* spin = AddObjectNode(f, "spin", 0, -1);
  AddQuatTcb(spin->data.object.rot_track, 0, 0, {0, 0, 1}, 0, 0, 0, 0, 0.7f);
  AddQuatTcb(spin->data.object.rot_track, 30, 1, {0, 0, 1}, 0, 0, 0);
  AddQuatTcb(spin->data.object.rot_track, 60, 1, {0, 0, 1}, 0, 0, 0);
  Lib3dsNode* cn = AddNode(f, lib3ds_node_new_camera(), "cam", 0, -1);
  AddLin3(cn->data.camera.pos_track, 0, {-500, -700, 300}, 0, 0, 0.3f);
  AddLin3(cn->data.camera.pos_track, 100, {0, -600, 80});
  AddLin3(cn->data.camera.pos_track, 200, {350, -450, 20});
  AddLin3(cn->data.camera.pos_track, 299, {0, -520, 40}, 0, 0.5f, 0);
  Lib3dsNode* ct = AddNode(f, lib3ds_node_new_target(), "cam", 0, -1);
  AddLin3(ct->data.target.pos_track, 0, {0, 0, 20});
  AddLin3(ct->data.target.pos_track, 299, {0, 0, 30});
  RenumberNodes(f);
  Lib3dsPair s;
  ASSERT_NO_FATAL_FAILURE(s.Load(f, "eased.3ds"));
  const float* slideNode = s.ours.meshes[s.Mesh("slide")].node;
  const float* spinNode = s.ours.meshes[s.Mesh("spin")].node;
  const Camera3DS& c = s.ours.cameras[0];
  Lib3dsNode* refCam = s.Node("cam", LIB3DS_CAMERA_NODE);
  for (float key : {0.0f, 30.0f, 60.0f, 100.0f, 200.0f, 299.0f}) {
    lib3ds_file_eval(s.ref, key);
    float want[3] = {refCam->data.camera.pos[0], refCam->data.camera.pos[2], refCam->data.camera.pos[1]};
    Lib3dsMatrix slideAt, spinAt;
    lib3ds_matrix_copy(slideAt, s.Node("slide")->matrix);
    lib3ds_matrix_copy(spinAt, s.Node("spin")->matrix);
    for (float d : {0.0f, -0.001f, 0.001f}) {
      if (key + d < 0) continue;
      s.ours.SetFrame(key + d);
      ASSERT_TRUE(Finite(c.position, 3) && Finite(slideNode, 12) && Finite(spinNode, 12)) << key + d;
      if (key != 30 && key != 60)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.position[j], want[j], d == 0 ? 1e-3f : 0.05f) << key + d;
      if (key == 0 || key == 60)
        EXPECT_EQ(NodeDifference(slideNode, slideAt, d == 0 ? 1e-4f : 0.05f), "") << key + d;
      if (key <= 60) EXPECT_EQ(NodeDifference(spinNode, spinAt, d == 0 ? 1e-4f : 1e-3f), "") << key + d;
    }
  }
  // Between the keys of the slide (ease-from 0.5, ease-to 0.25) and the spin's first segment
  // (ease-from 0.7): lib3ds at the eased time.
  for (float t = 1.5f; t < 60; t += 3) {
    s.ours.SetFrame(t);
    lib3ds_file_eval(s.ref, Ease3DS(t / 60, 0.5f, 0.25f) * 60);
    EXPECT_EQ(NodeDifference(slideNode, s.Node("slide")->matrix, 1e-3f), "") << t;
    if (t >= 30) continue;
    lib3ds_file_eval(s.ref, Ease3DS(t / 30, 0.7f, 0) * 30);
    EXPECT_EQ(NodeDifference(spinNode, s.Node("spin")->matrix, 1e-3f), "") << t;
  }
}

// Tension, continuity and bias shape a rotation as lib3ds shapes it: the outgoing control of
// a key from its outgoing tangent, the incoming from its incoming one. Inner segments of a
// position track of four keys likewise.
TEST(Lib3dsKeys, TensionContinuityAndBiasShapeTheCurveAsLib3dsDoes) {
  Lib3dsFile* f = lib3ds_file_new();
  f->frames = 60;
  AddTriangle(f, "tcb");
  Lib3dsNode* n = AddObjectNode(f, "tcb", 0, -1);
  AddQuatTcb(n->data.object.rot_track, 0, 0, {0, 0, 1}, 0, 0, 0);
  AddQuatTcb(n->data.object.rot_track, 20, 0.6f, {1, 0, 0}, 0.5f, 0, 0.6f);
  AddQuatTcb(n->data.object.rot_track, 40, 0.6f, {0, 1, 0}, -0.3f, -0.5f, -0.4f);
  AddQuatTcb(n->data.object.rot_track, 60, 0.4f, {0, 0, 1}, 0, 0, 0);
  Lib3dsLin3Track& pos = n->data.object.pos_track;
  AddLin3(pos, 0, {0, 0, 0});
  AddLin3(pos, 20, {10, 5, 0}, 0.5f);
  AddLin3(pos, 40, {10, 20, 5}, -0.5f);
  AddLin3(pos, 60, {0, 0, 10});
  RenumberNodes(f);
  Lib3dsPair s;
  ASSERT_NO_FATAL_FAILURE(s.Load(f, "tcb.3ds"));
  const float* node = s.ours.meshes[0].node;
  for (float t = 0.5f; t < 60; t += 1.75f) {
    s.ours.SetFrame(t);
    lib3ds_file_eval(s.ref, t);
    Lib3dsMatrix ref;
    lib3ds_matrix_copy(ref, s.Node("tcb")->matrix);
    // The position of the end segments follows the 3DS end tangents, lib3ds's does not.
    if (t < 20 || t > 40) ref[3][0] = node[9], ref[3][2] = node[10], ref[3][1] = node[11];
    EXPECT_EQ(NodeDifference(node, ref, 1e-3f), "") << t;
  }
}

// A camera without a field-of-view track takes its lens (fov = 2400 / lens degrees), in a
// file without keyframe data (one frame) and in one whose camera node has a position only;
// a spot's hotspot and falloff are degrees from its light chunk.
TEST(Lib3dsKeys, CamerasAndSpotsWithoutTracksKeepTheirOwnValues) {
  for (bool withNode : {false, true}) {
    Lib3dsFile* f = lib3ds_file_new();
    AddTriangle(f, "tri");
    Lib3dsCamera* cam = lib3ds_camera_new("cam");
    cam->position[0] = 10;
    cam->position[1] = -200;
    cam->position[2] = 30;
    cam->target[2] = 5;
    cam->roll = 10;
    cam->fov = 60;
    lib3ds_file_insert_camera(f, cam);
    Lib3dsLight* spot = lib3ds_light_new("spot");
    spot->spot_light = 1;
    spot->position[2] = 100;
    spot->hot_spot = 20;
    spot->fall_off = 35;
    lib3ds_file_insert_light(f, spot);
    if (withNode) {
      f->frames = 40;
      f->segment_to = 40;
      Lib3dsNode* cn = AddNode(f, lib3ds_node_new_camera(), "cam", 0, -1);
      AddLin3(cn->data.camera.pos_track, 0, {10, -200, 30});
      AddLin3(cn->data.camera.pos_track, 40, {10, -100, 30});
      RenumberNodes(f);
    }
    Lib3dsPair s;
    ASSERT_NO_FATAL_FAILURE(s.Load(f, "cam.3ds"));
    const Camera3DS& c = s.ours.cameras[0];
    EXPECT_NEAR(c.fov, s.ref->cameras->fov * kPi / 180, 1e-5f) << withNode;
    EXPECT_NEAR(c.fov, 60 * kPi / 180, 1e-4f) << withNode;
    EXPECT_NEAR(c.roll, 10 * kPi / 180, 1e-5f);
    EXPECT_NEAR(c.position[1], 30, 1e-4f);
    EXPECT_NEAR(c.target[1], 5, 1e-4f);
    EXPECT_NEAR(s.ours.lights[0].hotspot, s.ref->lights->hot_spot, 1e-5f);
    EXPECT_NEAR(s.ours.lights[0].falloff, 35, 1e-5f);
    EXPECT_EQ(s.ours.frameCount, withNode ? 41 : 1);
    if (withNode) {
      s.ours.SetFrame(20);
      lib3ds_file_eval(s.ref, 20);
      EXPECT_NEAR(c.position[2], s.Node("cam", LIB3DS_CAMERA_NODE)->data.camera.pos[1], 1e-3f);
      EXPECT_NEAR(c.fov, 60 * kPi / 180, 1e-4f);
    }
  }
}

// A mesh matrix with axes of unequal lengths, turned: the object frame is lib3ds's inverse of
// the whole matrix, and face normals stay at right angles to their faces in that frame.
TEST(Lib3dsKeys, MeshMatrixOfUnequalAxesIsInvertedWhole) {
  Lib3dsFile* f = lib3ds_file_new();
  Lib3dsMesh* m = AddMesh(f, "box", {{-1, -2, -3}, {4, -2, -3}, {4, 5, -3}, {-1, 5, 6}, {2, 2, 2}},
                          {{0, 1, 2, nullptr, 0}, {0, 2, 3, nullptr, 0}, {1, 3, 4, nullptr, 0}});
  const float c = std::cos(0.5f), sn = std::sin(0.5f);
  const float axes[3][3] = {{2 * c, 2 * sn, 0}, {-sn, c, 0.3f}, {0.1f, 0, 0.5f}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->matrix[i][j] = axes[i][j];
  m->matrix[3][0] = 5;
  m->matrix[3][1] = -3;
  m->matrix[3][2] = 2;
  Lib3dsPair s;
  ASSERT_NO_FATAL_FAILURE(s.Load(f, "matrix.3ds"));
  Lib3dsMesh* ref = s.ref->meshes;
  Lib3dsMatrix inv;
  lib3ds_matrix_copy(inv, ref->matrix);
  ASSERT_TRUE(lib3ds_matrix_inv(inv));
  const Vertex3DS* v = s.ours.MeshVertices(0);
  for (unsigned k = 0; k < ref->points; ++k) {
    Lib3dsVector p;
    lib3ds_vector_transform(p, inv, ref->pointL[k].pos);
    EXPECT_NEAR(v[k].pos[0], p[0], 1e-4f) << k;
    EXPECT_NEAR(v[k].pos[1], p[2], 1e-4f) << k;
    EXPECT_NEAR(v[k].pos[2], p[1], 1e-4f) << k;
  }
  for (int k = 0; k < s.ours.meshes[0].faceCount; ++k) {
    const Face3DS& fc = s.ours.MeshFaces(0)[k];
    const float *a = v[fc.v[0]].pos, *b = v[fc.v[1]].pos, *d = v[fc.v[2]].pos;
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fc.normal[j], n[j] / l, 1e-4f) << "face " << k;
  }
}

}  // namespace

// Small helpers over lib3ds for writing 3DS scenes: meshes, materials, cameras, lights and
// keyframer nodes with tracks. Used by the demo scene writer and by the reader's tests.
#pragma once

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace scene3ds {

// Wraps lib3ds allocation and insertion so that a scene can be written as a list of short calls.
// Meshes and materials are filled and handed to the file; nodes go through one shared step that
// sets name and ids before linking them. The track helpers each create a key, set its timing
// through Tcb and insert it. Objects belong to the file or track once inserted, and returned
// pointers serve for further settings until the file is freed. Insert parents before their
// children, and renumber last.
struct Vec3 {
  float x, y, z;
};
struct UV {
  float u, v;
};
// Corners index the point list given to AddMesh. The material name is copied there, so the pointer
// need only last for that call.
struct Tri {
  int a, b, c;
  const char* material;  // null: no material group
  int flags;
};

inline Lib3dsMesh* AddMesh(Lib3dsFile* f, const char* name, const std::vector<Vec3>& points,
                           const std::vector<Tri>& tris, const std::vector<UV>& uvs = {}) {
  Lib3dsMesh* m = lib3ds_mesh_new(name);
  lib3ds_mesh_new_point_list(m, static_cast<Lib3dsDword>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    m->pointL[i].pos[0] = points[i].x;
    m->pointL[i].pos[1] = points[i].y;
    m->pointL[i].pos[2] = points[i].z;
  }
  // Texture coordinates share the faces' point indices, so give one per point. A corner that needs
  // two different coordinates needs two points.
  if (!uvs.empty()) {
    lib3ds_mesh_new_texel_list(m, static_cast<Lib3dsDword>(uvs.size()));
    for (size_t i = 0; i < uvs.size(); ++i) {
      m->texelL[i][0] = uvs[i].u;
      m->texelL[i][1] = uvs[i].v;
    }
  }
  lib3ds_mesh_new_face_list(m, static_cast<Lib3dsDword>(tris.size()));
  for (size_t i = 0; i < tris.size(); ++i) {
    // 3DS faces hold 16-bit indices, so a mesh cannot address points above 65535.
    m->faceL[i].points[0] = static_cast<Lib3dsWord>(tris[i].a);
    m->faceL[i].points[1] = static_cast<Lib3dsWord>(tris[i].b);
    m->faceL[i].points[2] = static_cast<Lib3dsWord>(tris[i].c);
    m->faceL[i].flags = static_cast<Lib3dsWord>(tris[i].flags);
    // Copies at most 63 characters, leaving the last byte of the 64-byte field for the terminator.
    if (tris[i].material) std::strncpy(m->faceL[i].material, tris[i].material, 63);
  }
  // Identity mesh matrix unless the caller changes it.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m->matrix[r][c] = r == c ? 1.0f : 0.0f;
  lib3ds_file_insert_mesh(f, m);
  return m;
}

inline Lib3dsMaterial* AddMaterial(Lib3dsFile* f, const char* name, Vec3 ambient, Vec3 diffuse,
                                   Vec3 specular) {
  Lib3dsMaterial* m = lib3ds_material_new();
  std::strncpy(m->name, name, 63);
  // Sources and targets are paired by position, so reorder both arrays together.
  const Vec3* cols[3] = {&ambient, &diffuse, &specular};
  Lib3dsRgba* dst[3] = {&m->ambient, &m->diffuse, &m->specular};
  for (int i = 0; i < 3; ++i) {
    (*dst[i])[0] = cols[i]->x;
    (*dst[i])[1] = cols[i]->y;
    (*dst[i])[2] = cols[i]->z;
    (*dst[i])[3] = 1;
  }
  lib3ds_file_insert_material(f, m);
  return m;
}

// A negative parent means a root node. The ids must be set before the insertion, because lib3ds
// finds the parent by parent_id at that moment; the parent must already be in the file under that
// id.
inline Lib3dsNode* AddNode(Lib3dsFile* f, Lib3dsNode* n, const char* name, int id, int parent) {
  std::strncpy(n->name, name, 63);
  n->node_id = static_cast<Lib3dsWord>(id);
  n->parent_id = static_cast<Lib3dsWord>(parent < 0 ? LIB3DS_NO_PARENT : parent);
  lib3ds_file_insert_node(f, n);
  return n;
}

// The instance name tells apart dummy nodes, which share one node name.
inline Lib3dsNode* AddObjectNode(Lib3dsFile* f, const char* name, int id, int parent,
                                 const char* instance = nullptr) {
  Lib3dsNode* n = lib3ds_node_new_object();
  if (instance) std::strncpy(n->data.object.instance, instance, 63);
  return AddNode(f, n, name, id, parent);
}

inline void Tcb(Lib3dsTcb& t, int frame, float tens = 0, float cont = 0, float bias = 0, float easeTo = 0,
                float easeFrom = 0) {
  t.frame = frame;
  t.flags = 0;
  t.tens = tens;
  t.cont = cont;
  t.bias = bias;
  t.ease_to = easeTo;
  t.ease_from = easeFrom;
  // The flags tell which parameters the file carries, and lib3ds saves only flagged ones. Zero is
  // the default and needs no bit: an ease to of 0.5 alone gives 0x08.
  if (tens != 0) t.flags |= 0x01;
  if (cont != 0) t.flags |= 0x02;
  if (bias != 0) t.flags |= 0x04;
  if (easeTo != 0) t.flags |= 0x08;
  if (easeFrom != 0) t.flags |= 0x10;
}

// Serves position and scale tracks. Continuity and bias stay 0.
inline void AddLin3(Lib3dsLin3Track& track, int frame, Vec3 v, float tens = 0, float easeTo = 0,
                    float easeFrom = 0) {
  Lib3dsLin3Key* k = lib3ds_lin3_key_new();
  Tcb(k->tcb, frame, tens, 0, 0, easeTo, easeFrom);
  k->value[0] = v.x;
  k->value[1] = v.y;
  k->value[2] = v.z;
  lib3ds_lin3_track_insert(&track, k);
}

inline void AddLin1(Lib3dsLin1Track& track, int frame, float v) {
  Lib3dsLin1Key* k = lib3ds_lin1_key_new();
  Tcb(k->tcb, frame);
  k->value = v;
  lib3ds_lin1_track_insert(&track, k);
}

// A rotation key relative to the previous one: angle (radians) about axis.
inline void AddQuat(Lib3dsQuatTrack& track, int frame, float angle, Vec3 axis) {
  Lib3dsQuatKey* k = lib3ds_quat_key_new();
  Tcb(k->tcb, frame);
  k->angle = angle;
  k->axis[0] = axis.x;
  k->axis[1] = axis.y;
  k->axis[2] = axis.z;
  lib3ds_quat_track_insert(&track, k);
}

inline void AddBool(Lib3dsBoolTrack& track, int frame) {
  Lib3dsBoolKey* k = lib3ds_bool_key_new();
  Tcb(k->tcb, frame);
  lib3ds_bool_track_insert(&track, k);
}

// Refers to the mesh by name, so the text must match the name the mesh was added under.
inline void AddMorph(Lib3dsMorphTrack& track, int frame, const char* mesh) {
  Lib3dsMorphKey* k = lib3ds_morph_key_new();
  Tcb(k->tcb, frame);
  std::strncpy(k->name, mesh, 63);
  lib3ds_morph_track_insert(&track, k);
}

}  // namespace scene3ds

namespace scene3ds {

// lib3ds writes nodes sorted by name, depth first; a reader that numbers nodes in file order
// needs ids (and parent ids) in that same order. Call after every node is inserted.
inline void RenumberNodes(Lib3dsFile* f) {
  int next = 0;
  struct Walk {
    static void Run(Lib3dsNode* n, int& next) {
      // Siblings are walked in the loop and children by recursion, with one shared counter. A
      // parent gets its number before its children read it: A with child B, then C, become 0, 1
      // and 2, and B's parent id is 0. Parents are followed by pointer, so the old ids need not be
      // unique.
      for (; n; n = n->next) {
        n->node_id = static_cast<Lib3dsWord>(next++);
        n->parent_id = n->parent ? n->parent->node_id : LIB3DS_NO_PARENT;
        Run(n->childs, next);
      }
    }
  };
  Walk::Run(f->nodes, next);
}

}  // namespace scene3ds

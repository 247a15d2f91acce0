// The scene renderer rend3ds: import and measuring, scale, camera, sorted and late face lists.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics3d/engine.h"
#include "graphics3d/scene.h"

namespace kova {

// Draws a 3DS scene through the engine in passes: opaque faces at once, averaged and alpha faces
// sorted far to near, then additive faces and sprites, then wire overlays. ImportScene comes
// first: it measures the scene at frame 0 and allocates the two lists that RenderScene fills.
// SetSceneScale can derive a scale from those extents and SetSceneCamera applies it, so they run
// in that order. Before a mesh is drawn its 12-float node matrix is widened here to 4 x 4, last
// column 0, 0, 0, 1, and becomes the engine's world matrix.
void NodeMatrix4(const float* node, float* m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) m[4 * r + c] = node[3 * r + c];
    m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

rend3ds::~rend3ds() {
  std::free(sorted_);
  std::free(late_);
}

// The extents are measured only when count equals the number of meshes, since settings is indexed
// by mesh; otherwise the old extents stay. The lists are reallocated in both cases.
int rend3ds::ImportScene(tz3D* engine, Reader3DS* reader, const ObjectSettings* settings, int count) {
  for (int k = 0; k < reader->materialCount; ++k) reader->materials[k].sceneIndex = k;
  if (count == reader->meshCount) {
    reader->SetFrame(0);
    float cam[16], world[16], id[16], m[16];
    engine->GetCamMatrix(cam);
    engine->GetWorldMatrix(world);
    // With an identity world matrix and the node matrix in the camera's place, Transform yields
    // scene coordinates, independent of the current view. Both engine matrices are saved above and
    // put back after measuring.
    engine->CreateIdentityMatrix(id);
    engine->SetWorldMatrix(id);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < reader->meshCount; ++i) {
      const Mesh3DS& mesh = reader->meshes[i];
      if (!settings[i].visible || mesh.faceCount < 1) continue;
      NodeMatrix4(mesh.node, m);
      engine->SetCamMatrix(m);
      const Vertex3DS* v = reader->MeshVertices(i);
      const Face3DS* f = reader->MeshFaces(i);
      for (int j = 0; j < mesh.faceCount; ++j)
        for (int c = 0; c < 3; ++c) {
          float p[3];
          engine->Transform(p, v[f[j].v[c]].pos);
          for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
          }
        }
    }
    // If no face was measured, lo and hi keep their start values and each difference is about
    // -2e9. All three extents then become 0, for which SetSceneScale picks a scale of 1.
    bool none = false;
    for (int a = 0; a < 3; ++a) {
      extents_[a] = hi[a] - lo[a];
      if (extents_[a] < 0) none = true;
    }
    if (none) extents_[0] = extents_[1] = extents_[2] = 0;
    engine->SetWorldMatrix(world);
    engine->SetCamMatrix(cam);
  }
  int total = 0;
  for (int i = 0; i < reader->meshCount; ++i) total += reader->meshes[i].faceCount;
  std::free(sorted_);
  std::free(late_);
  // A face enters at most one list, and a sprite mesh adds one entry while having at least one
  // face, so the total face count bounds either list. An empty scene still gets one entry because
  // malloc(0) may return null.
  sorted_ = static_cast<Entry*>(std::malloc(sizeof(Entry) * static_cast<size_t>(total > 0 ? total : 1)));
  late_ = static_cast<Entry*>(std::malloc(sizeof(Entry) * static_cast<size_t>(total > 0 ? total : 1)));
  // Without both lists the capacity is 0, and the bounds tests in RenderScene then drop blended
  // faces and sprites instead of writing through null.
  capacity_ = (sorted_ && late_) ? total : 0;
  sortedCount_ = lateCount_ = 0;
  return 1;
}

float rend3ds::SetSceneScale(float s) {
  if (s == 0) {
    float m = std::max(extents_[0], std::max(extents_[1], extents_[2]));
    if (!(m > 0)) {
      scale_ = 1.0f;
      return scale_;
    }
    // Brings the longest extent to about 2000 units: an extent of 300 gives 10000 / 300 * 0.2 =
    // 6.667.
    s = 10000.0f / m * 0.2f;
  }
  // Rounds down to thousandths, so 6.667 becomes 6.666. A positive scale below 0.001 becomes 0,
  // which would flatten the scene, so 1 replaces it.
  scale_ = std::floor(s * 1000.0f) * 0.001f;
  if (scale_ == 0) scale_ = 1.0f;
  return scale_;
}

// An index out of range leaves the identity camera in place and the zoom as it was.
void rend3ds::SetSceneCamera(tz3D* engine, Reader3DS* reader, int index, float factor, const float* extra) {
  float id[16];
  engine->CreateIdentityMatrix(id);
  engine->SetCamMatrix(id);
  if (index < 0 || index >= reader->cameraCount) return;
  reader->CameraMatrix(index);
  const Camera3DS& cam = reader->cameras[index];
  float M[16], K[16];
  NodeMatrix4(cam.view, M);
  // A field of view of 90 degrees has tan 45 = 1, so the zoom equals factor; 60 degrees gives
  // about 1.73 times factor. A field of view of 0 divides by zero, and the last test then keeps
  // the previous zoom.
  float zoom = factor / std::tan(cam.fov / 2);
  // Scales the three output columns, translation included, so depth grows along with x and y. The
  // fourth column must stay 0, 0, 0, 1.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) M[4 * r + c] *= scale_;
  engine->MulMatrix(K, extra, M);
  engine->SetCamMatrix(K);
  if (zoom != 0 && std::isfinite(zoom)) engine->SetZoom(zoom);
}

namespace {

// Fills nine floats, 12 bytes a corner. Face indices count from the mesh's own first vertex, hence
// the offset. A morphing mesh supplies its blended positions, so SetFrame and ApplyMorph belong
// before RenderScene, which calls neither.
void Corners(const Reader3DS* reader, const Mesh3DS& mesh, const Face3DS& f, float* pos) {
  const Vertex3DS* v = reader->vertices.data() + mesh.firstVertex;
  const bool morph = mesh.flags & k3dsMeshMorph;
  for (int c = 0; c < 3; ++c) std::memcpy(pos + 3 * c, morph ? v[f.v[c]].morphPos : v[f.v[c]].pos, 12);
}

}  // namespace

// Relies on the caller having set the world matrix of the entry's mesh, and on the materials_ and
// settings_ of the running RenderScene.
void rend3ds::DrawFace(tz3D* engine, const Reader3DS* reader, const Entry& e) {
  const Mesh3DS& mesh = reader->meshes[e.mesh];
  const Face3DS& f = reader->faces[e.face];
  const ObjectSettings& s = settings_[e.object];
  const SceneMaterial& m = *materials_[f.material];
  const bool morph = mesh.flags & k3dsMeshMorph;
  float pos[9], norm[9], uv[6] = {};
  Corners(reader, mesh, f, pos);
  const Vertex3DS* v = reader->vertices.data() + mesh.firstVertex;
  for (int c = 0; c < 3; ++c) {
    const float* n = (s.flags & kObjFaceNormals) ? (morph ? f.morphNormal : f.normal)
                                                 : (morph ? v[f.v[c]].morphNormal : v[f.v[c]].normal);
    for (int a = 0; a < 3; ++a) norm[3 * c + a] = -n[a];
  }
  // The mapping flags hold for the whole triangle, so a single corner without coordinates switches
  // the first texture to environment mapping, and the uv values of the other corners then go
  // unused for it.
  int mode = TRI_ENVMAP2;
  const bool mapped = (s.flags & kObjUseMapping) && (reader->materials[f.material].flags & k3dsMatTextureMap);
  for (int c = 0; c < 3; ++c) {
    if (mapped && f.hasUV[c]) {
      uv[2 * c] = f.uv[2 * c];
      uv[2 * c + 1] = 1 - f.uv[2 * c + 1];
    } else {
      mode |= TRI_ENVMAP1;
    }
  }
  if (m.wire) {
    engine->TexturedTri(pos, nullptr, nullptr, nullptr, m.tex[0].handle, 0, TRI_WIRE | TRI_TWOSIDED);
    return;
  }
  int blend = 0;
  // Averaging and adding take precedence: the second texture's blend is considered only for opaque
  // materials.
  if (m.trans == 1) {
    blend = TRI_ADDITIVE;
  } else if (m.trans == 0) {
    blend = TRI_AVERAGE;
  } else if (m.useSecondTexture) {
    if (m.secondType == 2) {
      blend = TRI_CMULTIALPHA;
      // On a fully mapped face the alpha texture takes the same uv as the first, so the mask lines
      // up with the picture.
      if (!(mode & TRI_ENVMAP1)) mode &= ~TRI_ENVMAP2;
    } else if (m.secondType > 0) {
      blend = TRI_CMULTISUBB;
    } else {
      blend = TRI_CMULTIADD;
    }
  }
  // A two-sided material overrides the object's setting. Otherwise kObjKeepSide passes the winding
  // unchanged, and without it the reverse side is asked for.
  int sides = m.twoSided ? TRI_TWOSIDED : ((s.flags & kObjKeepSide) ? 0 : TRI_BACKSIDE);
  engine->TexturedTri(pos, uv, uv, norm, m.tex[0].handle, m.tex[1].handle, blend | sides | mode);
}

// A spriteVertex of 1 puts one sprite at the first corner of the first face; other values put one
// at each vertex. The texture comes from the first face's material, so the mesh needs a face,
// which RenderScene ensures.
void rend3ds::DrawSprites(tz3D* engine, const Reader3DS* reader, const Entry& e) {
  const Mesh3DS& mesh = reader->meshes[e.mesh];
  const ObjectSettings& s = settings_[e.object];
  const Face3DS& first = reader->faces[mesh.firstFace];
  int tex = materials_[first.material]->tex[0].handle;
  const Vertex3DS* v = reader->vertices.data() + mesh.firstVertex;
  const bool morph = mesh.flags & k3dsMeshMorph;
  if (s.spriteVertex == 1) {
    const Vertex3DS& p = v[first.v[0]];
    engine->Sprite3D(morph ? p.morphPos : p.pos, s.spriteW, s.spriteH, tex, SPRITE_ADDITIVE);
    return;
  }
  for (int i = 0; i < mesh.vertexCount; ++i)
    engine->Sprite3D(morph ? v[i].morphPos : v[i].pos, s.spriteW, s.spriteH, tex, SPRITE_ADDITIVE);
}

int rend3ds::RenderScene(tz3D* engine, Reader3DS* reader, SceneMaterial** materials, int materialCount,
                         const ObjectSettings* settings, int objectCount, bool (*stop)()) {
  if (materialCount != reader->materialCount || objectCount != reader->meshCount) return 0;
  materials_ = materials;
  settings_ = settings;
  sortedCount_ = lateCount_ = 0;
  float m4[16];
  int drawn = 0;
  // Counts only when stop is given and asks it at 64, 128 and so on. A sprite mesh counts as one,
  // however many vertices it has.
  auto stopped = [&] { return stop && ++drawn % kStopCheckFaces == 0 && stop(); };
  for (int i = 0; i < reader->meshCount; ++i) {
    const Mesh3DS& mesh = reader->meshes[i];
    if (!settings[i].visible || mesh.faceCount < 1) continue;
    NodeMatrix4(mesh.node, m4);
    engine->SetWorldMatrix(m4);
    if (settings[i].sprite) {
      if (lateCount_ < capacity_) late_[lateCount_++] = {mesh.firstFace, i, i, 0};
      continue;
    }
    for (int j = 0; j < mesh.faceCount; ++j) {
      const int fi = mesh.firstFace + j;
      const Face3DS& f = reader->faces[fi];
      const SceneMaterial& m = *materials[f.material];
      Entry e{fi, i, i, 0};
      // Blended faces wait until the opaque ones are in the picture they mix with. This test comes
      // before trans == 1, so an alpha second texture sends even an additive material to the
      // sorted list.
      if (m.trans == 0 || (m.useSecondTexture && m.secondType == 2)) {
        float pos[9], z[3];
        Corners(reader, mesh, f, pos);
        for (int c = 0; c < 3; ++c) {
          float out[3];
          engine->Transform(out, pos + 3 * c);
          z[c] = out[2];
        }
        // The nearest corner decides and the sum of depths breaks ties: depths 100, 120, 140 give
        // 100.0036 and 100, 100, 100 give 100.003, so the first face, reaching farther back, is
        // drawn first.
        e.key = std::min(1e9f, std::min(z[0], std::min(z[1], z[2]))) + 0.00001f * (z[0] + z[1] + z[2]);
        if (sortedCount_ < capacity_) sorted_[sortedCount_++] = e;
      } else if (m.trans == 1) {
        // Adding gives the same result in either order, so this list keeps file order and needs no
        // key.
        if (lateCount_ < capacity_) late_[lateCount_++] = e;
      } else {
        DrawFace(engine, reader, e);
        if (stopped()) return 2;
      }
    }
  }
  std::sort(sorted_, sorted_ + sortedCount_, [](const Entry& a, const Entry& b) { return a.key > b.key; });
  for (int list = 0; list < 2; ++list) {
    const Entry* entries = list == 0 ? sorted_ : late_;
    const int n = list == 0 ? sortedCount_ : lateCount_;
    // Sorting mixes faces of different meshes, so the world matrix is reloaded whenever the mesh
    // changes; -1 forces it for the first entry of each list.
    int lastMesh = -1;
    for (int k = 0; k < n; ++k) {
      const Entry& e = entries[k];
      if (e.mesh != lastMesh) {
        NodeMatrix4(reader->meshes[e.mesh].node, m4);
        engine->SetWorldMatrix(m4);
        lastMesh = e.mesh;
      }
      if (list == 1 && settings[e.object].sprite)
        DrawSprites(engine, reader, e);
      else
        DrawFace(engine, reader, e);
      if (stopped()) return 2;
    }
  }
  // The overlay comes last so that its lines are drawn after the blended faces. Sprite meshes have
  // no faces on screen to outline and are passed over.
  for (int i = 0; i < reader->meshCount; ++i) {
    const Mesh3DS& mesh = reader->meshes[i];
    if (!settings[i].visible || settings[i].sprite || mesh.faceCount < 1 ||
        !(settings[i].flags & kObjWireOverlay))
      continue;
    NodeMatrix4(mesh.node, m4);
    engine->SetWorldMatrix(m4);
    for (int j = 0; j < mesh.faceCount; ++j) {
      float pos[9];
      Corners(reader, mesh, reader->faces[mesh.firstFace + j], pos);
      engine->TexturedTri(pos, nullptr, nullptr, 0, 0, TRI_WIRE);
      if (stopped()) return 2;
    }
  }
  return 1;
}

}  // namespace kova

// kovatool scene: what the engine's 3DS reader finds in a scene and where its keyframes put
// everything at a frame, one tab-separated record a line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "graphics3d/reader3ds.h"
#include "vfs/archive.h"
#include "vfs/vfs.h"

namespace kova::tool {

namespace {

void Num(float v) { std::printf("\t%.6g", static_cast<double>(v)); }
void Nums(const float* v, int n) {
  for (int i = 0; i < n; ++i) Num(v[i]);
}

// The name of the parent node of the node that animates a mesh (dummy = 0) or a dummy
// (dummy = 1), or "-".
const char* ParentName(const Reader3DS& r, int record, int dummy) {
  for (const SceneNode& n : r.nodes) {
    // Meshes and dummies share kNodeMesh and are told apart by the dummy field, so record alone
    // would be ambiguous. A matching node without a parent is passed over, not taken as the
    // answer, and the search goes on to later nodes.
    if (n.kind != kNodeMesh || n.dummy != dummy || n.record != record || n.parent < 0) continue;
    const SceneNode& p = r.nodes[n.parent];
    // The parent's kind decides which list its record indexes; whatever is neither mesh nor camera
    // is looked up among the lights.
    if (p.kind == kNodeMesh) return p.dummy ? r.dummies[p.record].name : r.meshes[p.record].name;
    if (p.kind == kNodeCamera || p.kind == kNodeCameraTarget) return r.cameras[p.record].name;
    return r.lights[p.record].name;
  }
  return "-";
}

}  // namespace

int Scene(int argc, char** argv) {
  const char* file = nullptr;
  float frame = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frame")) {
      char* end = nullptr;
      if (i + 1 < argc) frame = std::strtof(argv[++i], &end);
      // end is still null when no value follows --frame, which is why it is tested first. After
      // that come text with no number in it, trailing characters, and "inf" or "nan", which strtof
      // accepts.
      if (!end || end == argv[i] || *end || !std::isfinite(frame)) {
        std::fprintf(stderr, "kovatool scene: --frame needs a number\n");
        return 2;
      }
    } else if (!file) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "kovatool scene: usage: kovatool scene FILE.3ds [--frame F]\n");
      return 2;
    }
  }
  if (!file) {
    std::fprintf(stderr, "kovatool scene: usage: kovatool scene FILE.3ds [--frame F]\n");
    return 2;
  }
  // The scene is found as start-up finds it: loose files first, then the data archive.
  OpenIssueArchive();
  // Declared outside the block so that the bytes outlive the scope object, which covers the read
  // alone.
  FileBytes bytes;
  {
    OutsideNamesScope typed;  // the FILE named on the command line may lie anywhere
    bytes = ReadWholeFile(file);
  }
  if (bytes.status() == WholeRead::Missing) {
    std::fprintf(stderr, "kovatool scene: %s: not found\n", file);
    return 1;
  }
  if (!bytes.ok()) {
    std::fprintf(stderr, "kovatool scene: %s: read error\n", file);
    return 1;
  }
  Reader3DS r;
  // An empty file goes in as a null pointer with size 0, leaving the verdict to load3ds and its
  // error code.
  if (!r.load3ds(bytes.size() ? bytes.data() : nullptr, size_t(bytes.size()), file)) {
    std::fprintf(stderr, "kovatool scene: %s: error %d: %s\n", file, r.lastError, Error3DSText(r.lastError));
    return 1;
  }
  // Both calls must come before the loops, which print the reader's state as it stands after them.
  // Without --frame the frame is 0.
  r.SetFrame(frame);
  r.ApplyMorph();
  for (int k = 0; k < r.materialCount; ++k) {
    const Material3DS& m = r.materials[k];
    std::printf("material\t%s\t%x", m.name, static_cast<unsigned>(m.flags));
    Nums(m.ambient, 3);
    Nums(m.diffuse, 3);
    Nums(m.specular, 3);
    Num(m.shininess);
    Num(m.transparency);
    // Absent values print as "-" so that the columns of a record keep their places.
    std::printf("\t%s\n", m.texture.name[0] ? m.texture.name : "-");
  }
  for (int i = 0; i < r.meshCount; ++i) {
    const Mesh3DS& m = r.meshes[i];
    std::printf("mesh\t%s\t%d\t%d\t%s", m.name, m.vertexCount, m.faceCount, ParentName(r, i, 0));
    Nums(m.node, 12);
    std::printf("\t%d\t%d", (m.flags & k3dsMeshHideValue) ? 1 : 0, (m.flags & k3dsMeshHidden) ? 1 : 0);
    Nums(m.pivot, 3);
    std::printf("\n");
    const Vertex3DS* v = r.MeshVertices(i);
    const Face3DS* fc = r.MeshFaces(i);
    // Each vertex's mapping: that of the first face corner using it.
    std::vector<const float*> uv(static_cast<size_t>(m.vertexCount), nullptr);
    // A corner's pair starts at uv + 2 * c, so corner 2 reads uv[4] and uv[5]. Later corners that
    // map the same vertex differently are ignored, and a vertex with no mapped corner keeps its
    // null pointer.
    for (int k = 0; k < m.faceCount; ++k)
      for (int c = 0; c < 3; ++c)
        if (fc[k].hasUV[c] && !uv[fc[k].v[c]]) uv[fc[k].v[c]] = fc[k].uv + 2 * c;
    const bool morphed = (m.flags & k3dsMeshMorph) != 0;
    for (int j = 0; j < m.vertexCount; ++j) {
      std::printf("vertex\t%s\t%d", m.name, j);
      Nums(v[j].pos, 3);
      if (uv[j])
        Nums(uv[j], 2);
      else
        std::printf("\t-\t-");
      // Every vertex record ends with a second position. For a mesh without morphing it repeats
      // the first, so the line has the same number of columns either way.
      Nums(morphed ? v[j].morphPos : v[j].pos, 3);
      std::printf("\n");
    }
    for (int k = 0; k < m.faceCount; ++k)
      std::printf("face\t%s\t%d\t%d\t%d\t%d\t%s\n", m.name, k, fc[k].v[0], fc[k].v[1], fc[k].v[2],
                  r.materials[fc[k].material].name);
  }
  for (int d = 0; d < r.dummyCount; ++d) {
    // Dummies use the mesh type but have a list of their own, hence the 1 passed to ParentName.
    const Mesh3DS& m = r.dummies[d];
    std::printf("dummy\t%s\t%s", m.name, ParentName(r, d, 1));
    Nums(m.node, 12);
    Nums(m.pivot, 3);
    std::printf("\n");
  }
  for (int c = 0; c < r.cameraCount; ++c) {
    const Camera3DS& cam = r.cameras[c];
    std::printf("camera\t%s", cam.name);
    Nums(cam.position, 3);
    Nums(cam.target, 3);
    Num(cam.fov);
    Num(cam.roll);
    std::printf("\n");
  }
  for (int l = 0; l < r.lightCount; ++l) {
    const Light3DS& light = r.lights[l];
    std::printf("light\t%s", light.name);
    Nums(light.position, 3);
    Nums(light.colour, 3);
    // A spotlight adds six columns, three for the target and one each for hotspot, falloff and
    // roll; other lights fill them with six dashes.
    if (light.spot) {
      Nums(light.target, 3);
      Num(light.hotspot);
      Num(light.falloff);
      Num(light.roll);
    } else {
      std::printf("\t-\t-\t-\t-\t-\t-");
    }
    std::printf("\n");
  }
  // Printed last, after all other records, so its presence shows that the listing ran to its end.
  std::printf("frames\t%d\t%d\t%d\n", r.startFrame, r.endFrame, r.frameCount);
  return 0;
}

}  // namespace kova::tool

// The 3DS scene reader: materials, meshes, lights, cameras and dummies from one memory buffer,
// the keyframer's node tree and tracks, and their evaluation at a frame.
//
// Contract:
// - load3ds copies or derives everything it keeps; the caller's buffer may be freed afterwards.
// - Malformed input never makes the reader read outside the buffer or loop: every walk over
//   sub-chunks stays inside its parent, a chunk whose length is below 6 or reaches past its
//   parent ends the walk, and counts are checked against their chunk. A file that cannot be
//   used fails with an error code (kErr3ds*), nothing else is reported.
// - Coordinates are Y-up: the file's (x, y, z) is held as (x, z, y).
// - Matrices of 12 floats: three rotation rows, then the translation; points are row vectors.
// - Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova {

constexpr int kErr3dsNoData = 2;     // no buffer
constexpr int kErr3dsFormat = 5;     // does not start with "MM"
constexpr int kErr3dsVersion = 6;    // mesh version below the minimum
constexpr int kErr3dsMesh = 9;       // no editor chunk, or a mesh that cannot be read
constexpr int kErr3dsTooLarge = 10;  // past one of the bounds below

// The largest scene the reader takes: a file of 4 MiB, 65,535 vertices and 65,535 faces over
// all meshes (as many as one mesh can hold). Bigger scenes fail with kErr3dsTooLarge before
// anything is read, so that loading stays quick and every frame of the outro draws in a
// fraction of a second.
constexpr size_t kMax3dsFileBytes = 4u << 20;
constexpr int kMax3dsVertices = 65535;
constexpr int kMax3dsFaces = 65535;
// The meaning of a load3ds error code ("unknown error" for others).
const char* Error3DSText(int code);

// Option bits of the reader.
constexpr int k3dsOptHierarchy = 0x02;
constexpr int k3dsOptNormals = 0x04;
constexpr int k3dsOptMorph = 0x08;
constexpr int k3dsOptMorphNormals = 0x10;

// Material flags.
constexpr int k3dsMatTwoSided = 0x01, k3dsMatSoft = 0x02, k3dsMatWire = 0x04, k3dsMatAdditive = 0x08,
              k3dsMatTextureMap = 0x10, k3dsMatSpecularMap = 0x20, k3dsMatBumpMap = 0x40,
              k3dsMatReflectionMap = 0x80, k3dsMatOpacityMap = 0x100;

// Mesh flags.
constexpr int k3dsMeshHideValue = 0x01, k3dsMeshHidden = 0x02, k3dsMeshMorph = 0x04;

struct Map3DS {
  char name[64] = {};    // file name; empty without the map
  int32_t user[2] = {};  // words for the renderer
};

struct Material3DS {
  char name[20] = {};
  int32_t number = 0;
  uint32_t flat = 0;
  float ambient[3] = {}, diffuse[3] = {}, specular[3] = {};
  float shininess = 0, shininessStrength = 0, transparency = 0, transFalloff = 0, reflectionBlur = 0;
  Map3DS texture, specularMap, reflection, opacity, bump;
  int32_t flags = 0;
  int32_t sceneIndex = 0;  // the renderer's word: its position in the material array
};

struct Key3DS {
  int32_t frame = 0;
  int32_t hide = 0;
  float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
  float in[4] = {}, out[4] = {}, value[4] = {};
  float quat[4] = {1, 0, 0, 0};  // w first
  float turn = 0;                // rotation keys: the turn from the previous key in radians (0 about no axis)
};

// A track of keys; scalar values in component 0, vectors in 1..3, rotations: accumulated
// angle in 0 and the axis in 1..3.
struct KeyTrack {
  std::vector<Key3DS> keys;
  int32_t length = 0;
  int32_t loop = 0;  // 0 none, 1 repeat, 2 loop
  mutable int32_t current = 0;
};

struct MorphKey3DS {
  int32_t frame = 0;
  float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
  int32_t target = -1;  // mesh index
};

struct MorphTrack {
  std::vector<MorphKey3DS> keys;
  int32_t length = 0;
  int32_t loop = 0;
  mutable int32_t current = 0;
};

struct Vertex3DS {
  float pos[3] = {};   // object frame
  float read[3] = {};  // as read (axes exchanged), minus the mesh matrix origin
  float normal[3] = {};
  float morphPos[3] = {};
  float morphNormal[3] = {};
  float user[2] = {};
  float unmapped = 1;  // 1 while no texture coordinates were applied
};

struct Face3DS {
  int32_t v[3] = {};      // vertex indices inside the mesh
  int32_t hasUV[3] = {};  // corner has a (u, v) pair
  float uv[6] = {};       // (u, v) per corner
  float normal[3] = {};
  float morphNormal[3] = {};
  int32_t mesh = 0;
  int32_t material = 0;  // index into the reader's materials (0 = "default")
  int32_t corners = 3;
  uint16_t flags = 0;  // bit 0x08: wrap in u
};

struct Mesh3DS {
  char name[20] = {};
  int32_t number = 0;
  int32_t parent = -1;  // running number of the parent object
  int32_t firstVertex = 0, vertexCount = 0;
  int32_t firstFace = 0, faceCount = 0;
  float node[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float boxMin[3] = {}, boxMax[3] = {};
  float boxMinT[3] = {}, boxMaxT[3] = {};
  float pivot[3] = {};
  float origin[3] = {};
  float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // inverted mesh matrix
  KeyTrack position, rotation, scale, hide;
  MorphTrack morph;
  int32_t isMesh = 0;
  int32_t morphSource = -1, morphTarget = -1;
  float morphFactor = 0;
  int32_t flags = 0;
};

struct Light3DS {
  char name[20] = {};
  int32_t number = 0;
  int32_t parent = -1, targetParent = -1;
  float colour[3] = {};
  float position[3] = {};
  float target[3] = {};
  float roll = 0;
  float hotspot = 0, falloff = 0;  // spot cones in degrees
  int32_t spot = 0;
  KeyTrack positionTrack, colourTrack, falloffTrack, hotspotTrack, rollTrack, targetTrack;
};

struct Camera3DS {
  char name[20] = {};
  int32_t number = 0;
  int32_t parent = -1, targetParent = -1;
  float position[3] = {};
  float target[3] = {};
  float fov = 0;   // radians: from the lens (2400 / lens degrees), or the field-of-view track
  float roll = 0;  // radians
  float view[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  KeyTrack positionTrack, fovTrack, rollTrack, targetTrack;
  float nearRange = 0, farRange = 0;
};

// Node kinds.
constexpr int kNodeMesh = 1, kNodeCamera = 2, kNodeLight = 3, kNodeCameraTarget = 4, kNodeSpotTarget = 5;

struct SceneNode {
  int32_t kind = 0;
  int32_t number = 0;
  int32_t record = -1;  // index into meshes (kind 1: dummies when dummy != 0), cameras or lights
  int32_t dummy = 0;
  int32_t parent = -1, firstChild = -1, nextSibling = -1;
};

class Reader3DS {
 public:
  explicit Reader3DS(void* allocator = nullptr);
  virtual ~Reader3DS();
  Reader3DS(const Reader3DS&) = delete;
  Reader3DS& operator=(const Reader3DS&) = delete;

  // Parses the file; 1, or 0 with lastError set. A reader loads one file in its life.
  int load3ds(const void* buffer, size_t size, const char* name);
  // Evaluates every track at frame t; negative frames change nothing. Returns 1.
  int SetFrame(float t);
  // Blends the vertices of morphing meshes (after SetFrame).
  void ApplyMorph();
  // Rebuilds the view matrix of camera c; 0 when its target is within 1 unit.
  int CameraMatrix(int c);

  char fileName[260] = {};
  std::vector<Material3DS> materials;  // [0] is "default"
  int32_t materialCount = 0;
  std::vector<Vertex3DS> vertices;
  std::vector<Face3DS> faces;
  std::vector<Mesh3DS> meshes;
  int32_t meshCount = 0;
  std::vector<Light3DS> lights;
  int32_t lightCount = 0;
  std::vector<Camera3DS> cameras;
  int32_t cameraCount = 0;
  std::vector<Mesh3DS> dummies;
  int32_t dummyCount = 0;
  float ambient[3] = {};
  std::vector<SceneNode> nodes;  // in file order
  int32_t nodeCount = 0;
  std::vector<int32_t> nodeOrder;  // every node, each parent before its children
  int32_t startFrame = 0, endFrame = 0, frameCount = 0;
  int32_t hierarchy = 0;
  float time0 = 0, time1 = 0, framesPerSecond = 0;
  int32_t objectNumber = 0;
  int32_t options = 29;
  int32_t minVersion = 1, meshVersion = 0;
  int32_t lastError = 0;

  const Vertex3DS* MeshVertices(int m) const { return vertices.data() + meshes[m].firstVertex; }
  const Face3DS* MeshFaces(int m) const { return faces.data() + meshes[m].firstFace; }

 private:
  struct Impl;
  void* allocator_;
};

// Track evaluation, exposed for tests: out gets 4 components (value, or quaternion w x y z).
// A rotation segment turns by its end key's turn about that key's axis, so rotation keys need
// quat, turn and axis as load3ds sets them.
void EvaluateTrack(const KeyTrack& track, float t, float* out);
void EvaluateRotation(const KeyTrack& track, float t, float* quat);
int EvaluateHide(const KeyTrack& track, float t);
// 3D Studio's ease: u reshaped by ease-from a and ease-to b.
float Ease3DS(float u, float a, float b);
// Tangents of a scalar/vector track and of a rotation track (both called by load3ds).
void SetupTrack(KeyTrack& track);
void SetupRotationTrack(KeyTrack& track);

}  // namespace kova

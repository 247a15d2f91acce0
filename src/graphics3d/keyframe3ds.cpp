// Keyframe animation of a 3DS scene: TCB tangents, ease, squad rotations, SetFrame, morphing
// and camera view matrices.
#include <cmath>
#include <cstring>

#include "graphics3d/reader3ds.h"

namespace kova {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Quat {
  float w, x, y, z;
};

Quat Q(const float* q) { return {q[0], q[1], q[2], q[3]}; }
void Store(const Quat& q, float* out) {
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}
Quat Mul(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
float Dot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }
Quat Conj(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }
Quat Inverse(const Quat& q) {
  float n = Dot(q, q);
  if (n == 0) return {1, 0, 0, 0};
  Quat c = Conj(q);
  return {c.w / n, c.x / n, c.y / n, c.z / n};
}
Quat Exp(const Quat& q) {
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  if (len == 0) return {1, q.x, q.y, q.z};
  float f = std::sin(len) / len;
  return {std::cos(len), q.x * f, q.y * f, q.z * f};
}
Quat Normalised(const Quat& q, const Quat& fallback) {
  float n = std::sqrt(Dot(q, q));
  if (!(n > 1e-6f)) return fallback;
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}
// Spherical interpolation along the great circle from p towards q (no sign flip, so a pair
// more than half a turn apart goes the long way, as the keys say). Nearly equal ends blend
// linearly; nearly opposite ends turn through a quaternion perpendicular to p, so the result
// is always a unit quaternion.
Quat Slerp(const Quat& p, const Quat& q, float u) {
  float c = Dot(p, q);
  float a, b;
  Quat to = q;
  if (c > 0.999f) {
    a = 1 - u;
    b = u;
  } else if (c < -0.999999f) {
    to = {-p.z, p.y, -p.x, p.w};  // perpendicular to p
    a = std::sin((1 - u) * kPi / 2);
    b = std::sin(u * kPi / 2);
  } else {
    float omega = std::acos(c);
    float s = std::sin(omega);
    a = std::sin((1 - u) * omega) / s;
    b = std::sin(u * omega) / s;
  }
  Quat r{a * p.w + b * to.w, a * p.x + b * to.x, a * p.y + b * to.y, a * p.z + b * to.z};
  return Normalised(r, p);
}
// The same between two nearby rotations: q's sign is chosen so that the shorter way is taken.
Quat SlerpShort(const Quat& p, const Quat& q, float u) {
  return Slerp(p, Dot(p, q) < 0 ? Quat{-q.w, -q.x, -q.y, -q.z} : q, u);
}
// The unit axis of a rotation key (axes already exchanged); false for a zero axis.
bool KeyAxis(const Key3DS& k, float* axis) {
  float l = std::sqrt(k.value[1] * k.value[1] + k.value[2] * k.value[2] + k.value[3] * k.value[3]);
  if (!(l > 0) || !std::isfinite(l)) return false;
  for (int j = 0; j < 3; ++j) axis[j] = k.value[1 + j] / l;
  return true;
}
// A turn of angle radians about the axis of key k.
Quat KeyTurn(const Key3DS& k, float angle) {
  float axis[3];
  if (!KeyAxis(k, axis)) return {1, 0, 0, 0};
  float s = std::sin(angle / 2);
  return {std::cos(angle / 2), s * axis[0], s * axis[1], s * axis[2]};
}
// The logarithm of key s's whole turn (full turns included) seen in the frame of rotation q:
// (0, turn / 2 x q^-1 axis q). For a turn below half a revolution this is log(q(p)^-1 q(k)).
Quat TurnLog(const Key3DS& s, const Quat& q) {
  float axis[3];
  if (!KeyAxis(s, axis)) return {0, 0, 0, 0};
  Quat v = Mul(Mul(Conj(q), Quat{0, axis[0], axis[1], axis[2]}), q);
  float h = s.turn / 2;
  return {0, v.x * h, v.y * h, v.z * h};
}

struct Factors {
  float ksm, ksp, kdm, kdp;
};

// Steps 1 to 3 of the TCB tangent: fp, fn computed from the three frames (or given).
Factors TcbFactors(const Key3DS& k, float fp, float fn) {
  float tm = 0.5f * (1 - k.tension), cm = 1 - k.continuity, cp = 2 - cm, bm = 1 - k.bias, bp = 2 - bm;
  float c = std::fabs(k.continuity);
  fp = fp + c - c * fp;
  fn = fn + c - c * fn;
  return {tm * cm * bp * fp, tm * cp * bm * fp, tm * cp * bp * fn, tm * cm * bm * fn};
}

void Spacing(float framePrev, float frameKey, float frameNext, float& fp, float& fn) {
  float dt = 0.5f * (frameNext - framePrev);
  if (dt == 0) {
    fp = fn = 1;
    return;
  }
  fp = (frameKey - framePrev) / dt;
  fn = (frameNext - frameKey) / dt;
}

void Tangents(Key3DS& k, const float* prevValue, float prevFrame, const float* nextValue, float nextFrame) {
  float fp, fn;
  Spacing(prevFrame, static_cast<float>(k.frame), nextFrame, fp, fn);
  Factors f = TcbFactors(k, fp, fn);
  for (int j = 0; j < 4; ++j) {
    float dm = k.value[j] - prevValue[j], dp = nextValue[j] - k.value[j];
    k.in[j] = f.ksm * dm + f.ksp * dp;
    k.out[j] = f.kdm * dm + f.kdp * dp;
  }
}

// Position of the key found for t (cached search); -1 before the first key.
int FindKey(int count, const int32_t* frames, int stride, int32_t& current, float t) {
  auto frame = [&](int i) {
    return static_cast<float>(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(frames) +
                                                                static_cast<size_t>(i) * stride));
  };
  int k = current;
  if (k < 0 || k >= count || frame(k) > t) k = 0;
  while (k + 1 < count && frame(k + 1) < t) ++k;
  current = k;
  return k;
}

float LoopTime(float t, int loop, int32_t length) {
  if (loop && length > 0) {
    t = std::fmod(t, static_cast<float>(length));
    if (t < 0) t += static_cast<float>(length);
  }
  return t;
}

void QuatToRows(const float* q, float* m9) {
  float w = q[0], x = q[1], y = q[2], z = q[3];
  m9[0] = 1 - 2 * y * y - 2 * z * z;
  m9[1] = 2 * x * y + 2 * z * w;
  m9[2] = 2 * x * z - 2 * y * w;
  m9[3] = 2 * x * y - 2 * z * w;
  m9[4] = 1 - 2 * x * x - 2 * z * z;
  m9[5] = 2 * y * z + 2 * x * w;
  m9[6] = 2 * x * z + 2 * y * w;
  m9[7] = 2 * y * z - 2 * x * w;
  m9[8] = 1 - 2 * x * x - 2 * y * y;
}

// child = child x parent (12-float matrices, row vectors).
void MulNode(float* child, const float* parent) {
  float out[12];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      float s =
          child[3 * r] * parent[c] + child[3 * r + 1] * parent[3 + c] + child[3 * r + 2] * parent[6 + c];
      if (r == 3) s += parent[9 + c];
      out[3 * r + c] = s;
    }
  std::memcpy(child, out, sizeof out);
}

void TransformPoint(float* p, const float* m) {
  float out[3];
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
  std::memcpy(p, out, sizeof out);
}

// Evaluates position, rotation and scale into the node matrix.
void NodeMatrix(Mesh3DS& m, float t) {
  float pos[4], rot[4], scl[4];
  EvaluateTrack(m.position, t, pos);
  EvaluateRotation(m.rotation, t, rot);
  if (m.scale.keys.empty()) {
    scl[1] = scl[2] = scl[3] = 1;
  } else {
    EvaluateTrack(m.scale, t, scl);
  }
  float r9[9];
  QuatToRows(rot, r9);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.node[3 * i + j] = scl[1 + i] * r9[3 * i + j];
  m.node[9] = pos[1];
  m.node[10] = pos[2];
  m.node[11] = pos[3];
}

// Vector track of a camera or light: a track without keys leaves the record's value.
void EvalVector(const KeyTrack& track, float t, float* v) {
  if (track.keys.empty()) return;
  float out[4];
  EvaluateTrack(track, t, out);
  v[0] = out[1];
  v[1] = out[2];
  v[2] = out[3];
}
void EvalScalar(const KeyTrack& track, float t, float* v) {
  if (track.keys.empty()) return;
  float out[4];
  EvaluateTrack(track, t, out);
  *v = out[0];
}

}  // namespace

float Ease3DS(float u, float a, float b) {
  // Ease values outside 0..1 mean nothing; u is a fraction of its segment.
  a = std::fmin(std::fmax(a, 0.0f), 1.0f);
  b = std::fmin(std::fmax(b, 0.0f), 1.0f);
  u = std::fmin(std::fmax(u, 0.0f), 1.0f);
  float s = a + b;
  if (s == 0) return u;
  if (s > 1) {
    a /= s;
    b /= s;
  }
  float k = 1.0f / (2 - a - b);
  if (u < a) return k / a * u * u;
  // Without an ease-to the straight part runs up to the end key (and reaches 1 there).
  if (b <= 0 || u < 1 - b) return k * (2 * u - a);
  u = 1 - u;
  return 1 - k / b * u * u;
}

void SetupTrack(KeyTrack& track) {
  auto& keys = track.keys;
  int n = static_cast<int>(keys.size());
  for (Key3DS& k : keys)
    for (int j = 0; j < 4; ++j) k.in[j] = k.out[j] = 0;
  if (n < 2) return;
  if (n == 2) {
    for (int j = 0; j < 4; ++j) {
      float d = keys[1].value[j] - keys[0].value[j];
      keys[0].out[j] = d * (1 - keys[0].tension);
      keys[1].in[j] = d * (1 - keys[1].tension);
    }
    return;
  }
  for (int i = 1; i + 1 < n; ++i)
    Tangents(keys[i], keys[i - 1].value, static_cast<float>(keys[i - 1].frame), keys[i + 1].value,
             static_cast<float>(keys[i + 1].frame));
  if (track.loop) {
    float len = static_cast<float>(track.length);
    // The first key's previous neighbour is the second-to-last key one length earlier, the
    // last key's next neighbour the second key one length later.
    Tangents(keys[0], keys[n - 2].value, keys[n - 2].frame - len, keys[1].value,
             static_cast<float>(keys[1].frame));
    Tangents(keys[n - 1], keys[n - 2].value, static_cast<float>(keys[n - 2].frame), keys[1].value,
             keys[1].frame + len);
    return;
  }
  {
    const Key3DS &k0 = keys[0], &k1 = keys[1], &k2 = keys[2];
    float a = 0.75f - (k1.frame - k0.frame) / (2.0f * (k2.frame - k0.frame));
    if (!std::isfinite(a)) a = 0.25f;
    for (int j = 0; j < 4; ++j) {
      float d = k2.value[j] - k0.value[j];
      keys[0].out[j] = ((k1.value[j] - k0.value[j] - 0.5f * d) * 1.5f + a * d) * (1 - k0.tension);
      keys[0].in[j] = keys[0].out[j];
    }
  }
  {
    const Key3DS &kl = keys[n - 1], &kl1 = keys[n - 2], &kl2 = keys[n - 3];
    float a = 0.75f - (kl.frame - kl1.frame) / (2.0f * (kl.frame - kl2.frame));
    if (!std::isfinite(a)) a = 0.25f;
    for (int j = 0; j < 4; ++j) {
      float d = kl.value[j] - kl2.value[j];
      keys[n - 1].in[j] = ((kl.value[j] - kl1.value[j] - 0.5f * d) * 1.5f + a * d) * (1 - kl.tension);
      keys[n - 1].out[j] = keys[n - 1].in[j];
    }
  }
}

void SetupRotationTrack(KeyTrack& track) {
  auto& keys = track.keys;
  int n = static_cast<int>(keys.size());
  bool loop = track.loop && n >= 3;
  float len = static_cast<float>(track.length);
  for (int i = 0; i < n; ++i) {
    Key3DS& k = keys[i];
    Quat q = Q(k.quat);
    // The segments on either side of the key: the turn arriving at it is its own, the turn
    // leaving it the next key's; a looping track continues over its end (the last key's
    // next segment is the one after the first key, the first key's previous one the last).
    const Key3DS* in = i > 0 ? &k : loop ? &keys[n - 1] : nullptr;
    const Key3DS* out = i + 1 < n ? &keys[i + 1] : loop ? &keys[1] : nullptr;
    if (!in && !out) {
      Store(q, k.in);
      Store(q, k.out);
      continue;
    }
    Quat gp = in ? TurnLog(*in, q) : Quat{0, 0, 0, 0};
    Quat gn = out ? TurnLog(*out, q) : Quat{0, 0, 0, 0};
    if (!in) gp = gn;
    if (!out) gn = gp;
    float fp = 1, fn = 1;
    if (in && out) {
      float pFrame = i > 0 ? static_cast<float>(keys[i - 1].frame) : keys[n - 2].frame - len;
      float nFrame = i + 1 < n ? static_cast<float>(keys[i + 1].frame) : keys[1].frame + len;
      float dt = 0.5f * (nFrame - pFrame);
      if (dt == 0) dt = 0.001f;
      fp = (k.frame - pFrame) / dt;
      fn = (nFrame - k.frame) / dt;
    }
    Factors f = TcbFactors(k, fp, fn);
    // Kochanek-Bartels controls: the outgoing one from the outgoing tangent (kdm, kdp), the
    // incoming one from the incoming tangent (ksm, ksp).
    Quat A{0, 0.5f * (f.kdm * gp.x + (f.kdp - 1) * gn.x), 0.5f * (f.kdm * gp.y + (f.kdp - 1) * gn.y),
           0.5f * (f.kdm * gp.z + (f.kdp - 1) * gn.z)};
    Quat B{0, 0.5f * ((1 - f.ksm) * gp.x - f.ksp * gn.x), 0.5f * ((1 - f.ksm) * gp.y - f.ksp * gn.y),
           0.5f * ((1 - f.ksm) * gp.z - f.ksp * gn.z)};
    Store(Mul(q, Exp(A)), k.out);
    Store(Mul(q, Exp(B)), k.in);
  }
}

void EvaluateTrack(const KeyTrack& track, float t, float* out) {
  const auto& keys = track.keys;
  int n = static_cast<int>(keys.size());
  for (int j = 0; j < 4; ++j) out[j] = 0;
  if (n == 0) return;
  t = LoopTime(t, track.loop, track.length);
  if (n == 1 || t < keys[0].frame) {
    std::memcpy(out, keys[0].value, 4 * sizeof(float));
    return;
  }
  int k = FindKey(n, &keys[0].frame, sizeof(Key3DS), track.current, t);
  if (k + 1 >= n) {
    std::memcpy(out, keys[k].value, 4 * sizeof(float));
    return;
  }
  const Key3DS &a = keys[k], &b = keys[k + 1];
  float span = static_cast<float>(b.frame - a.frame);
  float u = span != 0 ? (t - a.frame) / span : 0;
  u = Ease3DS(u, a.easeFrom, b.easeTo);
  float u2 = u * u, u3 = u2 * u;
  float h1 = 2 * u3 - 3 * u2 + 1, h2 = 3 * u2 - 2 * u3, h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
  for (int j = 0; j < 4; ++j) out[j] = h1 * a.value[j] + h2 * b.value[j] + h3 * a.out[j] + h4 * b.in[j];
}

void EvaluateRotation(const KeyTrack& track, float t, float* quat) {
  const auto& keys = track.keys;
  int n = static_cast<int>(keys.size());
  if (n == 0) {
    quat[0] = 1;
    quat[1] = quat[2] = quat[3] = 0;
    return;
  }
  t = LoopTime(t, track.loop, track.length);
  if (n == 1 || t < keys[0].frame) {
    std::memcpy(quat, keys[0].quat, 4 * sizeof(float));
    return;
  }
  int k = FindKey(n, &keys[0].frame, sizeof(Key3DS), track.current, t);
  if (k + 1 >= n) {
    std::memcpy(quat, keys[k].quat, 4 * sizeof(float));
    return;
  }
  const Key3DS &a = keys[k], &b = keys[k + 1];
  float span = static_cast<float>(b.frame - a.frame);
  float u = span != 0 ? (t - a.frame) / span : 0;
  u = Ease3DS(u, a.easeFrom, b.easeTo);
  Quat qa = Q(a.quat), qb = Q(b.quat);
  // The key's own turn, u of the way: exact for any angle, full turns included.
  Quat P = Mul(KeyTurn(b, u * b.turn), qa);
  Quat R;
  if (std::fabs(b.turn) <= kPi) {
    R = Slerp(Q(a.out), Q(b.in), u);
  } else {
    // Beyond half a turn the controls are blended as corrections to the turn itself.
    Quat ea = Mul(Inverse(qa), Q(a.out)), eb = Mul(Inverse(qb), Q(b.in));
    R = Mul(P, SlerpShort(ea, eb, u));
  }
  Store(SlerpShort(P, R, 2 * u * (1 - u)), quat);
}

int EvaluateHide(const KeyTrack& track, float t) {
  const auto& keys = track.keys;
  int n = static_cast<int>(keys.size());
  if (n == 0) return 1;
  t = LoopTime(t, track.loop, track.length);
  // A key counts only after its own frame.
  int value = keys[0].hide;
  for (int i = 1; i < n && keys[i].frame < t; ++i) value = keys[i].hide;
  return value;
}

int Reader3DS::SetFrame(float t) {
  if (t < 0) return 1;
  for (Mesh3DS& m : meshes) {
    NodeMatrix(m, t);
    m.flags =
        (m.flags & ~(k3dsMeshHideValue | k3dsMeshMorph)) | (EvaluateHide(m.hide, t) ? k3dsMeshHideValue : 0);
    const auto& mk = m.morph.keys;
    int n = static_cast<int>(mk.size());
    if (n > 0) {
      float mt = LoopTime(t, m.morph.loop, m.morph.length);
      int k = 0;
      if (mt >= mk[0].frame) k = FindKey(n, &mk[0].frame, sizeof(MorphKey3DS), m.morph.current, mt);
      if (mt < mk[0].frame || k + 1 >= n) {
        m.morphSource = m.morphTarget = mk[k].target;
        m.morphFactor = 1.0f;
      } else {
        const MorphKey3DS &a = mk[k], &b = mk[k + 1];
        float span = static_cast<float>(b.frame - a.frame);
        float u = span != 0 ? (mt - a.frame) / span : 0;
        m.morphSource = a.target;
        m.morphTarget = b.target;
        m.morphFactor = Ease3DS(u, a.easeFrom, b.easeTo);
      }
      m.flags |= k3dsMeshMorph;
    }
  }
  for (Mesh3DS& d : dummies) NodeMatrix(d, t);
  for (Light3DS& l : lights) {
    EvalVector(l.positionTrack, t, l.position);
    EvalVector(l.colourTrack, t, l.colour);
    if (l.spot) {
      EvalScalar(l.rollTrack, t, &l.roll);
      EvalVector(l.targetTrack, t, l.target);
      EvalScalar(l.hotspotTrack, t, &l.hotspot);
      EvalScalar(l.falloffTrack, t, &l.falloff);
    }
  }
  for (Camera3DS& c : cameras) {
    EvalVector(c.positionTrack, t, c.position);
    EvalVector(c.targetTrack, t, c.target);
    EvalScalar(c.fovTrack, t, &c.fov);
    EvalScalar(c.rollTrack, t, &c.roll);
  }
  if (options & k3dsOptHierarchy) {
    for (int32_t index : nodeOrder) {
      const SceneNode& node = nodes[index];
      if (node.kind != kNodeMesh || node.firstChild < 0) continue;
      const float* parent = node.dummy ? dummies[node.record].node : meshes[node.record].node;
      for (int c = node.firstChild; c >= 0; c = nodes[c].nextSibling) {
        const SceneNode& child = nodes[c];
        switch (child.kind) {
          case kNodeMesh:
            MulNode(child.dummy ? dummies[child.record].node : meshes[child.record].node, parent);
            break;
          case kNodeCamera: TransformPoint(cameras[child.record].position, parent); break;
          case kNodeLight: TransformPoint(lights[child.record].position, parent); break;
          case kNodeSpotTarget: TransformPoint(lights[child.record].target, parent); break;
          case kNodeCameraTarget: {
            float* p = cameras[child.record].target;
            p[1] = -p[1];
            TransformPoint(p, parent);
            break;
          }
        }
      }
    }
  }
  return 1;
}

void Reader3DS::ApplyMorph() {
  if (!(options & k3dsOptMorph)) return;
  for (Mesh3DS& m : meshes) {
    if (!m.isMesh || (m.flags & k3dsMeshHidden) || !(m.flags & k3dsMeshMorph)) continue;
    if (m.morphSource < 0 || m.morphTarget < 0) continue;
    const Mesh3DS& S = meshes[m.morphSource];
    const Mesh3DS& G = meshes[m.morphTarget];
    // Shapes with fewer vertices or faces than this mesh cannot be blended into it.
    if (S.vertexCount < m.vertexCount || G.vertexCount < m.vertexCount) continue;
    float f = m.morphFactor;
    for (int i = 0; i < m.vertexCount; ++i) {
      Vertex3DS& v = vertices[m.firstVertex + i];
      const Vertex3DS& s = vertices[S.firstVertex + i];
      const Vertex3DS& g = vertices[G.firstVertex + i];
      for (int j = 0; j < 3; ++j) v.morphPos[j] = s.pos[j] + (g.pos[j] - s.pos[j]) * f;
      if ((options & k3dsOptMorphNormals) && (options & k3dsOptNormals))
        for (int j = 0; j < 3; ++j) v.morphNormal[j] = s.normal[j] + (g.normal[j] - s.normal[j]) * f;
    }
    for (int j = 0; j < 3; ++j) {
      m.boxMinT[j] = S.boxMin[j] + (G.boxMin[j] - S.boxMin[j]) * f;
      m.boxMaxT[j] = S.boxMax[j] + (G.boxMax[j] - S.boxMax[j]) * f;
    }
    TransformPoint(m.boxMinT, m.node);
    TransformPoint(m.boxMaxT, m.node);
    if ((options & k3dsOptMorphNormals) && (options & k3dsOptNormals) && S.faceCount >= m.faceCount &&
        G.faceCount >= m.faceCount)
      for (int i = 0; i < m.faceCount; ++i) {
        Face3DS& fc = faces[m.firstFace + i];
        const Face3DS& s = faces[S.firstFace + i];
        const Face3DS& g = faces[G.firstFace + i];
        for (int j = 0; j < 3; ++j) fc.morphNormal[j] = s.normal[j] + (g.normal[j] - s.normal[j]) * f;
      }
  }
}

int Reader3DS::CameraMatrix(int index) {
  if (index < 0 || index >= cameraCount) return 0;
  Camera3DS& c = cameras[index];
  float d[3] = {c.target[0] - c.position[0], c.target[1] - c.position[1], c.target[2] - c.position[2]};
  float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len <= 1) return 0;
  float yaw = -std::atan2(d[0], d[2]);
  float pitch = std::asin(d[1] / len);
  float roll = -c.roll;
  float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch),
        sr = std::sin(roll), cr = std::cos(roll);
  float* m = c.view;
  m[0] = sr * sp * sy + cr * cy;
  m[1] = cr * sp * sy - sr * cy;
  m[2] = -cp * sy;
  m[3] = sr * cp;
  m[4] = cr * cp;
  m[5] = sp;
  m[6] = cr * sy - sr * sp * cy;
  m[7] = -cr * sp * cy - sr * sy;
  m[8] = cp * cy;
  for (int j = 0; j < 3; ++j)
    m[9 + j] = -(c.position[0] * m[j] + c.position[1] * m[3 + j] + c.position[2] * m[6 + j]);
  return 1;
}

}  // namespace kova

/*
 * Builds, chains, applies and inverts affine transforms on column vectors: a point is multiplied
 * by the 3x3 part, then moved by the translation. FromTrs makes a transform from position, angles
 * and scale, the product joins two of them, and Inverse undoes one.
 */
#include "engine/transform_math.h"

#include <cmath>
#include <numbers>

namespace korvani::engine {
namespace {

// Writes out while still reading a and b, so out must not be the same array as either.
void Mul(const float a[3][3], const float b[3][3], float out[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k)
                s += a[i][k] * b[k][j];
            out[i][j] = s;
        }
}

}  // namespace

Affine Affine::FromTrs(Vec3 position, Vec3 euler, Vec3 scale) {
    const float d = std::numbers::pi_v<float> / 180.0f;
    const float cx = std::cos(euler.x * d), sx = std::sin(euler.x * d);
    const float cy = std::cos(euler.y * d), sy = std::sin(euler.y * d);
    const float cz = std::cos(euler.z * d), sz = std::sin(euler.z * d);
    // Rotation about z first, then x, then y (as most engines with y up do).
    const float rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const float ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const float rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    float yx[3][3], r[3][3];
    Mul(ry, rx, yx);
    Mul(yx, rz, r);
    Affine a;
    for (int i = 0; i < 3; ++i) {
        // Scaling the columns makes scale act before rotation, along the object's own axes.
        a.m[i][0] = r[i][0] * scale.x;
        a.m[i][1] = r[i][1] * scale.y;
        a.m[i][2] = r[i][2] * scale.z;
    }
    a.t = position;
    return a;
}

Vec3 Affine::Apply(Vec3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + t.x,
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + t.y,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + t.z};
}

// The result applies rhs first, then this: (a * b).Apply(p) equals a.Apply(b.Apply(p)).
Affine Affine::operator*(const Affine& rhs) const {
    Affine out;
    Mul(m, rhs.m, out.m);
    out.t = Apply(rhs.t);
    return out;
}

Affine Affine::Inverse() const {
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The limit is on the determinant, so a uniform scale of 0.00005 (about 1.25e-13) already
    // yields the identity.
    if (std::fabs(det) < 1e-12f) return Affine{};
    const float inv = 1.0f / det;
    Affine r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    // Undoing p = M q + t gives q = M⁻¹p - M⁻¹t: with scale 2 and t.x 6, the new x translation is
    // -3.
    Vec3 nt = {-(r.m[0][0] * t.x + r.m[0][1] * t.y + r.m[0][2] * t.z),
               -(r.m[1][0] * t.x + r.m[1][1] * t.y + r.m[1][2] * t.z),
               -(r.m[2][0] * t.x + r.m[2][1] * t.y + r.m[2][2] * t.z)};
    r.t = nt;
    return r;
}

}  // namespace korvani::engine

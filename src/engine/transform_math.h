#pragma once

#include "engine/math.h"

namespace korvani::engine {

// An affine transform: 3x3 linear part and a translation. Internal to the object tree.
struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t{};

    static Affine FromTrs(Vec3 position, Vec3 euler_degrees, Vec3 scale);
    Vec3 Apply(Vec3 p) const;
    Affine operator*(const Affine& rhs) const;
    Affine Inverse() const;  // identity when singular
};

}  // namespace korvani::engine

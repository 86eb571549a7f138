// Skinning: where the joints of a skinned mesh put its vertices. One path
// for the GPU and the CPU: the GL renderer uploads SkinMatrices and blends
// them per vertex in its vertex shader; SkinnedPositions does the same sum
// here, for bounds, picking and tests.
//
// A vertex goes to sum(weight_i * SkinMatrices[joint_i]) * position, in the
// renderer's own space: joint world matrix times inverse bind matrix, seen
// from the renderer, so the renderer's transform is drawn as usual on top.
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace platform {

class Mesh;
class MeshRenderer;

// One matrix per joint of the renderer; the identity for a joint whose
// object is gone (its vertices stay in the bind pose).
std::vector<Mat4> SkinMatrices(const MeshRenderer& renderer);

// The blended matrix of one vertex; the identity when its weights are 0 or
// it names a joint past `matrices`.
Mat4 VertexSkinMatrix(const Mesh& mesh, size_t vertex, const std::vector<Mat4>& matrices);

// The mesh's positions as drawn now, in the renderer's space (the mesh's
// own positions when it is not skinned).
std::vector<Vec3> SkinnedPositions(const MeshRenderer& renderer);

}  // namespace platform

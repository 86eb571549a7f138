/*
 * Poses a skinned mesh on the CPU: one matrix per joint, blended per vertex by weight, then
 * applied to the positions. Results are in the renderer's own space.
 */
#include "platform/resource/skinning.h"

#include "platform/resource/mesh.h"

namespace platform {

std::vector<Mat4> SkinMatrices(const MeshRenderer& renderer) {
  std::vector<Mat4> matrices(renderer.joints.size(), Mat4(1.0f));
  const Mat4 world = renderer.transform().localToWorldMatrix();
  // A renderer scaled to nothing has no space of its own to see the joints from.
  const float det = glm::determinant(world);
  // The negated test also catches a NaN determinant. A uniform scale of 1e-7 gives 1e-21, so the
  // identities are returned.
  if (!(std::abs(det) > 1e-20f)) return matrices;
  const Mat4 to_renderer = glm::inverse(world);
  for (size_t i = 0; i < renderer.joints.size(); ++i) {
    const GameObject* joint = renderer.joints[i].get();
    if (!joint) continue;
    const Mat4 bind = i < renderer.inverseBindMatrices.size() ? renderer.inverseBindMatrices[i] : Mat4(1.0f);
    // Applied right to left: mesh to joint in the bind pose, joint to world, world to renderer.
    matrices[i] = to_renderer * joint->transform().localToWorldMatrix() * bind;
  }
  return matrices;
}

// Needs mesh.hasSkin() and a vertex in range, as neither is checked here.
Mat4 VertexSkinMatrix(const Mesh& mesh, size_t vertex, const std::vector<Mat4>& matrices) {
  const glm::u16vec4 joints = mesh.jointIndices[vertex];
  const Vec4 weights = mesh.jointWeights[vertex];
  Mat4 sum(0.0f);
  float total = 0;
  for (int k = 0; k < 4; ++k) {
    if (weights[k] == 0) continue;
    // One weighted joint out of range leaves the whole vertex unposed.
    if (joints[k] >= matrices.size()) return Mat4(1.0f);
    sum += weights[k] * matrices[joints[k]];
    total += weights[k];
  }
  // The sum isn't divided by total, so it relies on weights adding up to 1.
  return total > 0 ? sum : Mat4(1.0f);
}

std::vector<Vec3> SkinnedPositions(const MeshRenderer& renderer) {
  if (!renderer.mesh) return {};
  const Mesh& mesh = *renderer.mesh;
  if (!renderer.skinned()) return mesh.positions;
  const std::vector<Mat4> matrices = SkinMatrices(renderer);
  std::vector<Vec3> out(mesh.positions.size());
  for (size_t v = 0; v < out.size(); ++v)
    out[v] = Vec3(VertexSkinMatrix(mesh, v, matrices) * Vec4(mesh.positions[v], 1));
  return out;
}

}  // namespace platform

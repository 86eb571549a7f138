/*
 * Builds a standing human figure out of closed tubes, paints a matching texture, and can turn a
 * mesh into OBJ text. BuildFigure passes lists of nodes to the tube builder, which appends points,
 * texture coordinates and triangles to one shared submesh. The part number then picks the same
 * atlas cell for the geometry and for the painting, so mesh and picture agree through AtlasCell
 * and the meaning of u and v; changing a tube's direction or seam also moves what is painted on
 * it. Normals are computed after the last tube, and the OBJ faces rely on positions, texture
 * coordinates and normals sharing one index.
 */
#include "figure.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace content {

using platform::Vec2;
using platform::Vec3;

namespace {

constexpr float kPi = 3.14159265f;

// One cell of the texture atlas, in 0..1 texture coordinates.
struct Cell {
  float u0, v0, u1, v1;
};

// Cells fill a 4 × 4 grid row by row, so indices 0 to 15 stay inside the texture. Index 6 gives cx
// = 2, cy = 1, and with the padding u 0.504..0.746 and v 0.254..0.496.
Cell AtlasCell(int index) {
  constexpr int kCells = 4;
  int cx = index % kCells, cy = index / kCells;
  float s = 1.0f / kCells, pad = 0.004f;
  return {cx * s + pad, cy * s + pad, (cx + 1) * s - pad, (cy + 1) * s - pad};
}

struct Node {
  Vec3 at;
  float rx, rz;  // radii across the tube
};

// The order is data: a part's number is its atlas cell and is also added to the noise seed of its
// tube. Reordering moves the painted cells and changes the bumps; more than 16 parts would run out
// of the 4 × 4 atlas.
enum class Part { kHead, kNeck, kTorso, kDress, kLegL, kLegR, kArmL, kArmR, kHandL, kHandR,
                  kFootL, kFootR, kBun };

// Builds the mesh and knows where each part lies in the atlas.
class Builder {
 public:
  // Tube appends its indices to submesh 0, so that submesh has to exist before the first call.
  explicit Builder(uint32_t seed) : seed_(seed) { mesh_.submeshes.emplace_back(); }

  // A closed tube through `nodes`, `around` segments round and `rings`
  // rings per node-to-node stretch; `side` picks the tube's seam direction.
  void Tube(Part part, const std::vector<Node>& nodes, int around, int rings, Vec3 side,
            float roughness) {
    Cell cell = AtlasCell(static_cast<int>(part));
    // Earlier tubes already occupy the front of the arrays, so this tube's indices are offset by
    // the point count before it adds its own.
    uint32_t base = static_cast<uint32_t>(mesh_.positions.size());
    // Sample the path densely.
    std::vector<Node> path;
    // Each stretch leaves out its end node, because the next stretch starts there; the last node
    // is added after the loop. Six torso nodes with 10 rings per stretch give 5 * 10 + 1 = 51 path
    // points. At least two nodes are needed, or there is no direction and `count - 1` is zero.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
      for (int r = 0; r < rings; ++r) {
        float t = static_cast<float>(r) / rings;
        const Node& a = nodes[i];
        const Node& b = nodes[i + 1];
        path.push_back({glm::mix(a.at, b.at, t), a.rx + (b.rx - a.rx) * t, a.rz + (b.rz - a.rz) * t});
      }
    path.push_back(nodes.back());
    const int count = static_cast<int>(path.size());
    for (int i = 0; i < count; ++i) {
      // The direction comes from the neighbours on both sides, which smooths the bends; at the two
      // ends the clamped index leaves a one-sided difference.
      Vec3 tangent = glm::normalize(path[static_cast<size_t>(std::min(i + 1, count - 1))].at -
                                    path[static_cast<size_t>(std::max(i - 1, 0))].at);
      // Removes the part of `side` that runs along the tube, leaving the seam direction square to
      // it. `side` must not be parallel to the path, or nothing is left to normalize; hence the
      // feet, which run along z, pass Y and the hanging arms pass Z.
      Vec3 s = glm::normalize(side - tangent * glm::dot(side, tangent));
      Vec3 f = glm::cross(tangent, s);
      // v counts rings, not length, so each node-to-node stretch takes an equal share. On an arm
      // with three nodes the middle node is at v = 0.5 however long the two halves are, and the
      // painter's limits depend on that.
      float v = static_cast<float>(i) / (count - 1);
      // The seam gets two points, one with u = 0 and one with u = 1. With a single shared point
      // the last strip would run backwards through the whole cell.
      for (int k = 0; k <= around; ++k) {
        float a = 2 * kPi * static_cast<float>(k) / around;
        float bump = 1 + roughness * (Fractal(k * 0.7f, i * 0.7f, seed_ + static_cast<uint32_t>(part)) - 0.5f);
        Vec3 p = path[static_cast<size_t>(i)].at +
                 s * (std::cos(a) * path[static_cast<size_t>(i)].rx * bump) +
                 f * (std::sin(a) * path[static_cast<size_t>(i)].rz * bump);
        mesh_.positions.push_back(p);
        float u = static_cast<float>(k) / around;
        mesh_.uvs.push_back({cell.u0 + (cell.u1 - cell.u0) * u, cell.v0 + (cell.v1 - cell.v0) * v});
      }
    }
    auto& idx = mesh_.submeshes[0];
    const uint32_t row = static_cast<uint32_t>(around + 1);
    for (int i = 0; i + 1 < count; ++i)
      for (int k = 0; k < around; ++k) {
        // a and b are neighbours on one ring, c and d the points after them on the next. The ring
        // stride is around + 1 because of the doubled seam point.
        uint32_t a = base + static_cast<uint32_t>(i) * row + static_cast<uint32_t>(k);
        uint32_t b = a + 1, c = a + row, d = c + 1;
        idx.insert(idx.end(), {a, b, c, b, d, c});  // faces point outwards
      }
    // Caps: a fan round the end centres.
    for (int end = 0; end < 2; ++end) {
      // Each cap adds a centre point and reuses the end ring. The two fans wind in opposite ways
      // so that both face away from the tube. Sides and caps together make 2 * around * count
      // triangles: 2 * 48 * 51 = 4896 for the torso at detail 1.
      const Node& n = end == 0 ? path.front() : path.back();
      uint32_t centre = static_cast<uint32_t>(mesh_.positions.size());
      mesh_.positions.push_back(n.at);
      mesh_.uvs.push_back({(cell.u0 + cell.u1) * 0.5f, end == 0 ? cell.v0 : cell.v1});
      uint32_t ring = base + (end == 0 ? 0u : static_cast<uint32_t>(count - 1) * row);
      for (int k = 0; k < around; ++k) {
        uint32_t a = ring + static_cast<uint32_t>(k), b = a + 1;
        if (end == 0) idx.insert(idx.end(), {centre, b, a});
        else idx.insert(idx.end(), {centre, a, b});
      }
    }
  }

  // BuildFigure moves the mesh out through this reference, so no tube may be added after that.
  platform::Mesh& mesh() { return mesh_; }

 private:
  uint32_t seed_;
  platform::Mesh mesh_;
};

// An ellipsoid as a tube from bottom to top.
std::vector<Node> Ellipsoid(Vec3 centre, float rx, float ry, float rz, int steps) {
  std::vector<Node> nodes;
  // Heights are evenly spaced and the radius follows the circle equation: with 20 steps, i = 5
  // gives t = -0.5 and k = 0.866. `steps` must be above zero.
  for (int i = 0; i <= steps; ++i) {
    float t = -1 + 2 * static_cast<float>(i) / steps;
    float k = std::sqrt(std::max(0.0f, 1 - t * t));
    // Keeps the poles from shrinking to a single point, which would leave the end rings and caps
    // without area.
    k = std::max(k, 0.02f);
    nodes.push_back({centre + Vec3(0, t * ry, 0), rx * k, rz * k});
  }
  return nodes;
}

// The painted atlas.
class Painter {
 public:
  Painter(const FigureStyle& s) : s_(s) {}

  // Here u runs round the tube and v from its first node to its last, so v grows upwards on torso
  // and head but downwards on dress, legs and arms. On upright tubes seamed at X, u = 0.75 faces
  // +z, the side the feet point to.
  Rgb At(Part part, float u, float v) const {
    float grain = 0.92f + 0.16f * Fractal(u * 40, v * 40, s_.seed + 7);
    switch (part) {
      case Part::kHead: return Head(u, v);
      case Part::kNeck:
      case Part::kHandL:
      case Part::kHandR: return Scale(s_.skin, grain);
      case Part::kTorso: return Torso(u, v, grain);
      case Part::kDress: return Scale(Mix(s_.top, Scale(s_.top, 0.7f), v > 0.93f ? 1.0f : 0.0f), Fabric(u, v));
      case Part::kLegL:
      case Part::kLegR:
        // Under a dress the legs are bare except for the last strip above the foot, which takes
        // the `bottom` colour.
        if (s_.dress) return v > 0.92f ? Scale(s_.bottom, grain) : Scale(s_.skin, grain);
        return Scale(s_.bottom, Fabric(u, v) * (v > 0.97f ? 0.8f : 1.0f));
      case Part::kArmL:
      case Part::kArmR:
        return (s_.long_sleeves || v < 0.36f) ? Scale(s_.top, Fabric(u, v)) : Scale(s_.skin, grain);
      case Part::kFootL:
      case Part::kFootR: return Scale(s_.shoes, 0.9f + 0.2f * Fractal(u * 20, v * 20, s_.seed));
      case Part::kBun: return Hair(u, v);
    }
    return s_.skin;
  }

 private:
  float Fabric(float u, float v) const {
    // The product of the sines lies in -1..1, so the weave factor stays within 0.88..1.
    float weave = 0.94f + 0.06f * std::sin(u * 600) * std::sin(v * 600);
    return weave * (0.9f + 0.2f * Fractal(u * 25, v * 25, s_.seed + 3));
  }

  Rgb Hair(float u, float v) const {
    // Noise that varies fast round the tube and slowly along it stretches into streaks running
    // lengthwise.
    float strands = 0.8f + 0.35f * Fractal(u * 120, v * 8, s_.seed + 11);
    return Scale(s_.hair, strands);
  }

  Rgb Torso(float u, float v, float grain) const {
    if (!s_.dress && v < 0.16f) return Scale(s_.bottom, Fabric(u, v) * (v > 0.12f ? 0.75f : 1.0f));
    // The neckline shows skin at the front.
    float front = std::abs(u - 0.75f);
    // The opening widens towards the top: half-width 0.02 at v = 0.9, 0.055 at 0.95 and 0.09 at 1.
    if (v > 0.9f && front < 0.07f * (v - 0.9f) / 0.1f + 0.02f) return Scale(s_.skin, grain);
    Rgb c = s_.top;
    // Splits the length into 18 bands and pales the even ones; v = 0.5 falls in band 9 and keeps
    // the plain colour.
    if (s_.stripes && static_cast<int>(v * 18) % 2 == 0) c = Mix(c, Rgb{0.95f, 0.95f, 0.92f}, 0.8f);
    return Scale(c, Fabric(u, v));
  }

  // The first feature that matches returns, so the order is the layering: hair covers eyes, brows
  // and mouth, and the cheek and nose shading reaches only skin left over by the others.
  Rgb Head(float u, float v) const {
    // u = 0.75 faces forward; v runs from the chin (0) to the crown (1).
    float du = u - 0.75f;
    float hair_line = 0.74f + 0.04f * std::sin(u * 2 * kPi * 3) + 0.06f * Fractal(u * 10, 1, s_.seed);
    // u = 0.25 is opposite the face, so hair comes further down there, to v 0.15 when long and
    // 0.45 when short.
    bool back = std::abs(u - 0.25f) < 0.22f;
    if (v > hair_line || (back && v > (s_.long_hair ? 0.15f : 0.45f))) return Hair(u, v);
    Rgb skin = Scale(s_.skin, 0.95f + 0.08f * Fractal(u * 30, v * 30, s_.seed + 5));
    // Cheeks a little warmer.
    float cheek = std::exp(-((std::abs(du) - 0.06f) * (std::abs(du) - 0.06f) / 0.0008f +
                             (v - 0.4f) * (v - 0.4f) / 0.004f));
    skin = Mix(skin, Rgb{0.85f, 0.45f, 0.42f}, 0.25f * cheek);
    for (float side : {-1.0f, 1.0f}) {
      // Ellipse tests: a value below 1 is inside, and the divisors are squared half-axes. The eye
      // is about 0.021 wide and 0.042 high from its centre; the iris and pupil are nested in the
      // same way.
      float ex = du - side * 0.045f, ey = v - 0.56f;
      float eye = ex * ex / 0.00045f + ey * ey / 0.0018f;
      if (eye < 1) {
        float iris = ex * ex / 0.00012f + ey * ey / 0.0005f;
        if (iris < 1) return iris < 0.35f ? Rgb{0.05f, 0.04f, 0.04f} : Rgb{0.3f, 0.22f, 0.12f};
        return Rgb{0.93f, 0.92f, 0.9f};
      }
      float by = v - 0.63f;
      if (ex * ex / 0.0009f + by * by / 0.00012f < 1) return Scale(s_.hair, 0.8f);
    }
    float mx = du, my = v - 0.3f + 0.9f * du * du;
    if (mx * mx / 0.0011f + my * my / 0.00025f < 1) return Rgb{0.7f, 0.3f, 0.3f};
    float nose = du * du / 0.0002f + (v - 0.43f) * (v - 0.43f) / 0.004f;
    // The shade is 0.93 at the middle and reaches 1 where `nose` is 1, so the nose blends into the
    // skin without an edge.
    if (nose < 1) skin = Scale(skin, 0.93f + 0.07f * nose);
    return skin;
  }

  // Held by reference, so the style must outlive the painter.
  const FigureStyle& s_;
};

}  // namespace

Figure BuildFigure(const FigureStyle& s) {
  const float H = s.height, g = s.girth;
  // Detail multiplies segments both round and along the tubes, so doubling it makes roughly four
  // times the triangles. Values below 1 count as 1.
  const int k = std::max(1, s.detail);
  Builder b(s.seed);
  const Vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

  // Torso, from the hips to the shoulders.
  b.Tube(Part::kTorso,
         {{{0, 0.50f * H, 0}, 0.080f * H * g, 0.060f * H * g},
          {{0, 0.53f * H, 0}, 0.098f * H * g, 0.070f * H * g},
          {{0, 0.60f * H, 0}, 0.082f * H * g, 0.060f * H * g},
          {{0, 0.70f * H, 0.005f * H}, 0.098f * H * g, 0.068f * H * g},
          {{0, 0.78f * H, 0}, 0.108f * H * g, 0.060f * H * g},
          {{0, 0.815f * H, 0}, 0.070f * H * g, 0.045f * H * g}},
         48 * k, 10 * k, X, 0.01f);
  // Tubes are not welded; they run into each other to hide their ends. The neck starts at 0.80 H,
  // below the torso's top at 0.815 H, and ends at 0.885 H, inside the head that begins at 0.867 H.
  b.Tube(Part::kNeck, {{{0, 0.80f * H, 0}, 0.030f * H, 0.030f * H}, {{0, 0.885f * H, 0.004f * H}, 0.027f * H, 0.028f * H}},
         24 * k, 8 * k, X, 0.005f);
  // Two rings per stretch are enough here because the ellipsoid already supplies 20 * k + 1 nodes.
  b.Tube(Part::kHead, Ellipsoid({0, 0.935f * H, 0.006f * H}, 0.058f * H, 0.068f * H, 0.066f * H, 20 * k),
         48 * k, 2, X, 0.006f);
  if (s.long_hair)
    b.Tube(Part::kBun,
           {{{0, 0.96f * H, -0.04f * H}, 0.045f * H, 0.03f * H},
            {{0, 0.86f * H, -0.06f * H}, 0.050f * H, 0.025f * H},
            {{0, 0.78f * H, -0.055f * H}, 0.035f * H, 0.015f * H}},
           24 * k, 8 * k, X, 0.05f);
  // The dress goes over the full torso and legs, so its radii must stay larger than theirs; at the
  // waist it is 0.085 against 0.082.
  if (s.dress)
    b.Tube(Part::kDress,
           {{{0, 0.60f * H, 0}, 0.085f * H * g, 0.063f * H * g},
            {{0, 0.50f * H, 0}, 0.115f * H * g, 0.090f * H * g},
            {{0, 0.33f * H, 0}, 0.150f * H * g, 0.125f * H * g}},
           48 * k, 10 * k, X, 0.02f);
  for (int side : {-1, 1}) {
    float sx = static_cast<float>(side);
    Part leg = side < 0 ? Part::kLegL : Part::kLegR;
    Part arm = side < 0 ? Part::kArmL : Part::kArmR;
    Part hand = side < 0 ? Part::kHandL : Part::kHandR;
    Part foot = side < 0 ? Part::kFootL : Part::kFootR;
    b.Tube(leg,
           {{{sx * 0.052f * H * g, 0.53f * H, 0}, 0.050f * H * g, 0.052f * H * g},
            {{sx * 0.058f * H * g, 0.40f * H, 0.004f * H}, 0.040f * H * g, 0.042f * H * g},
            {{sx * 0.060f * H * g, 0.28f * H, 0.008f * H}, 0.031f * H, 0.033f * H},
            {{sx * 0.062f * H * g, 0.18f * H, -0.004f * H}, 0.034f * H, 0.036f * H},
            {{sx * 0.064f * H * g, 0.05f * H, 0}, 0.022f * H, 0.023f * H}},
           32 * k, 12 * k, X, 0.01f);
    b.Tube(foot,
           {{{sx * 0.064f * H * g, 0.025f * H, -0.03f * H}, 0.028f * H, 0.024f * H},
            {{sx * 0.066f * H * g, 0.022f * H, 0.03f * H}, 0.030f * H, 0.020f * H},
            {{sx * 0.068f * H * g, 0.016f * H, 0.085f * H}, 0.020f * H, 0.012f * H}},
           20 * k, 6 * k, Y, 0.01f);
    // The middle of the arm takes 0.4 of the spread and the wrist all of it. At the default height
    // and girth the wrist is 0.232 + 0.206 = 0.438 m from the middle. The hand's first node
    // repeats the wrist position, so both must change together.
    float spread = s.arm_spread * H;
    b.Tube(arm,
           {{{sx * 0.105f * H * g, 0.79f * H, 0}, 0.033f * H * g, 0.032f * H * g},
            {{sx * (0.125f * H * g + 0.4f * spread), 0.64f * H, -0.01f * H}, 0.026f * H * g, 0.025f * H * g},
            {{sx * (0.135f * H * g + spread), 0.49f * H, 0.02f * H}, 0.020f * H, 0.018f * H}},
           24 * k, 14 * k, Z, 0.01f);
    b.Tube(hand,
           {{{sx * (0.135f * H * g + spread), 0.49f * H, 0.02f * H}, 0.020f * H, 0.012f * H},
            {{sx * (0.138f * H * g + spread), 0.445f * H, 0.025f * H}, 0.024f * H, 0.013f * H},
            {{sx * (0.14f * H * g + spread), 0.40f * H, 0.028f * H}, 0.012f * H, 0.008f * H}},
           16 * k, 6 * k, Z, 0.01f);
  }

  Figure figure;
  figure.mesh = std::make_shared<platform::Mesh>(std::move(b.mesh()));
  figure.mesh->name = s.name;
  figure.mesh->ComputeNormals();

  // Paint each atlas cell through its part.
  const int size = s.texture_size;
  figure.texture = std::make_shared<platform::Texture2D>(size, size, s.name + ".jpg");
  Painter painter(s);
  auto& px = figure.texture->pixels();
  // A part missing from this list would stay grey, as the unused cells do.
  const Part parts[] = {Part::kHead, Part::kNeck, Part::kTorso, Part::kDress, Part::kLegL, Part::kLegR,
                        Part::kArmL, Part::kArmR, Part::kHandL, Part::kHandR, Part::kFootL, Part::kFootR,
                        Part::kBun};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Texture rows run from the top; v runs from the bottom.
      float tu = (x + 0.5f) / size, tv = 1 - (y + 0.5f) / size;
      Rgb c{0.5f, 0.5f, 0.5f};
      for (Part p : parts) {
        Cell cell = AtlasCell(static_cast<int>(p));
        // Clamping repeats a cell's border colour across its padding, so that texture filtering at
        // a seam does not pull in the neighbouring cell.
        float cu = std::clamp((tu - cell.u0) / (cell.u1 - cell.u0), 0.0f, 1.0f);
        float cv = std::clamp((tv - cell.v0) / (cell.v1 - cell.v0), 0.0f, 1.0f);
        if (tu >= cell.u0 - 0.004f && tu <= cell.u1 + 0.004f && tv >= cell.v0 - 0.004f && tv <= cell.v1 + 0.004f) {
          c = painter.At(p, cu, cv);
          break;
        }
      }
      content::StoreOpaque(&px[(static_cast<size_t>(y) * size + x) * 4], c);
    }
  return figure;
}

// Needs normals and texture coordinates for each position, since a corner writes the same number
// three times. OBJ counts from 1, hence the + 1 on the indices.
std::string WriteObj(const platform::Mesh& mesh, const std::string& material_library,
                     const std::string& material) {
  std::string out;
  out.reserve(mesh.positions.size() * 100 + mesh.triangleCount() * 40);
  char line[160];
  // snprintf returns the full length even when it cuts the text, so a line must fit the buffer.
  // The longest face line, nine ten-digit numbers, takes 101 characters.
  auto put = [&](int n) { out.append(line, static_cast<size_t>(n)); };
  out += "# Sculptora scan\nmtllib " + material_library + "\no " + mesh.name + "\n";
  for (const Vec3& p : mesh.positions) put(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p.x, p.y, p.z));
  for (const Vec2& t : mesh.uvs) put(std::snprintf(line, sizeof line, "vt %.6f %.6f\n", t.x, t.y));
  for (const Vec3& n : mesh.normals) put(std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", n.x, n.y, n.z));
  out += "usemtl " + material + "\ns 1\n";
  for (const auto& indices : mesh.submeshes)
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      uint32_t a = indices[i] + 1, b = indices[i + 1] + 1, c = indices[i + 2] + 1;
      put(std::snprintf(line, sizeof line, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, b, b, b, c, c, c));
    }
  return out;
}

}  // namespace content

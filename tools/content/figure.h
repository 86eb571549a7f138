// Procedural scanned figures: a person standing, built from smooth tubes
// (torso, limbs, head) with a painted texture atlas (skin, clothes, face,
// hair), the way a studio's scan arrives: one textured mesh.
#pragma once

#include <memory>
#include <string>

#include "noise.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace content {

struct FigureStyle {
  std::string name;
  uint32_t seed = 1;
  float height = 1.72f;  // metres
  float girth = 1.0f;    // width of the body
  Rgb skin{0.86f, 0.67f, 0.55f};
  Rgb hair{0.25f, 0.16f, 0.09f};
  Rgb top{0.2f, 0.35f, 0.6f};
  Rgb bottom{0.15f, 0.17f, 0.25f};
  Rgb shoes{0.1f, 0.1f, 0.1f};
  bool dress = false;
  bool long_sleeves = false;
  bool long_hair = false;
  bool stripes = false;
  float arm_spread = 0.12f;  // how far the arms hang away from the body
  int detail = 1;            // 1: a sample figure of about 30,000 triangles
  int texture_size = 1024;
};

struct Figure {
  std::shared_ptr<platform::Mesh> mesh;
  std::shared_ptr<platform::Texture2D> texture;
};

Figure BuildFigure(const FigureStyle& style);

// Wavefront OBJ text of a mesh (one material, v/vt/vn sharing indices).
std::string WriteObj(const platform::Mesh& mesh, const std::string& material_library,
                     const std::string& material);

}  // namespace content

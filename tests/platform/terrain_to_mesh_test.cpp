// The run-time terrain-to-mesh converter: pieces that follow the height
// field, colliders that ray casts find, the base map, and terrains it must
// leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/core/game_object.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "platform/terrain/terrain_to_mesh.h"
#include "test_support.h"

using platform::GameObject;
using platform::Terrain;
using platform::TerrainToMesh;
using platform::Vec3;

namespace {

// A hilly height field, flat in the middle, of `resolution`² samples over
// 40 x 4 x 40 units.
void Hills(Terrain& t, int resolution) {
  t.resolution = resolution;
  t.size = {40, 4, 40};
  t.heights.resize(static_cast<size_t>(resolution) * resolution);
  for (int z = 0; z < resolution; ++z)
    for (int x = 0; x < resolution; ++x) {
      // Maps the sample indices to -1 at the first and 1 at the last: with 65 samples, x = 32
      // gives 0. The divisor means that the resolution must be at least 2.
      float dx = 2.0f * x / (resolution - 1) - 1, dz = 2.0f * z / (resolution - 1) - 1;
      float r = std::sqrt(dx * dx + dz * dz);
      // Heights are stored row by row along z. Up to a radius of 0.3 the clamp gives 0, which
      // makes the flat middle; at a corner the radius is about 1.41 and the clamp holds it at 1.
      // The sine factor lies between 0.6 and 1 and depends on x alone, so mixing up x and z would
      // change the heights.
      t.heights[static_cast<size_t>(z) * resolution + x] = std::clamp(r - 0.3f, 0.0f, 1.0f) *
                                                            (0.6f + 0.4f * std::sin(3.0f * x / resolution));
    }
}

std::shared_ptr<platform::Texture2D> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  auto t = std::make_shared<platform::Texture2D>(w, h);
  // Four bytes make a pixel; alpha is 255, so the colour is opaque.
  for (size_t i = 0; i < t->pixels().size(); i += 4) {
    t->pixels()[i] = r;
    t->pixels()[i + 1] = g;
    t->pixels()[i + 2] = b;
    t->pixels()[i + 3] = 255;
  }
  return t;
}

class TerrainToMeshTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::LoadEmptyScene(*engine); }

  // The default position centres the 40 x 40 terrain on the origin. Each call points `terrain` at
  // the new component, so a test that calls this in a loop sees the latest one.
  GameObject* MakeTerrain(int resolution, Vec3 at = {-20, 0, -20}) {
    GameObject* o = engine->CreateObject("Terrain");
    o->transform().SetLocalPosition(at);
    terrain = o->AddComponent<Terrain>();
    Hills(*terrain, resolution);
    terrain->material = std::make_shared<platform::Material>();
    terrain->material->mainTexture = Solid(64, 64, 90, 150, 60);
    return o;
  }

  testing_support::TestEngine engine;
  Terrain* terrain = nullptr;
};

TEST_F(TerrainToMeshTest, TheTerrainBecomesPiecesWithCollidersAndIsDisabled) {
  GameObject* o = MakeTerrain(65);
  auto* converter = o->AddComponent<TerrainToMesh>();
  int called = 0;
  // Set before the step, since the conversion and its callback happen during that frame.
  converter->onConverted = [&](TerrainToMesh& c) {
    ++called;
    EXPECT_EQ(&c, converter);
  };
  engine->Step();

  EXPECT_TRUE(converter->converted());
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(terrain->enabled());
  ASSERT_EQ(converter->pieces().size(), 4u);  // 64 cells each way, 32 per piece
  ASSERT_TRUE(converter->baseMapMaterial());
  EXPECT_EQ(converter->baseMapMaterial()->shader, "Unlit/Texture");
  ASSERT_TRUE(converter->baseMapMaterial()->mainTexture);
  EXPECT_EQ(converter->baseMapMaterial()->mainTexture->width(), 1024);
  size_t triangles = 0;
  for (const auto& piece : converter->pieces()) {
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->parent(), o);
    auto* renderer = piece->GetComponent<platform::MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->mesh);
    ASSERT_EQ(renderer->materials.size(), 1u);
    // The pieces share one material, and with it one base map, instead of holding a copy each.
    EXPECT_EQ(renderer->materials[0], converter->baseMapMaterial());
    auto* collider = piece->GetComponent<platform::MeshCollider>();
    ASSERT_TRUE(collider);
    EXPECT_EQ(collider->sharedMesh(), renderer->mesh);
    triangles += renderer->mesh->triangleCount();
  }
  // Two triangles for each of the 64 x 64 cells, 8192 in all, so no cell is lost or doubled where
  // pieces meet.
  EXPECT_EQ(triangles, 64u * 64u * 2u);
}

TEST_F(TerrainToMeshTest, EveryHeightSampleIsAVertexOfAPieceAtItsPlace) {
  // 37 samples make 36 cells a side, which is not a multiple of 10, so some pieces must be smaller
  // than the rest.
  MakeTerrain(37);
  auto pieces = platform::BuildTerrainPieces(*terrain, 10);
  std::set<std::pair<int, int>> seen;
  for (const auto& mesh : pieces) {
    ASSERT_EQ(mesh->normals.size(), mesh->positions.size());
    ASSERT_EQ(mesh->uvs.size(), mesh->positions.size());
    for (size_t i = 0; i < mesh->positions.size(); ++i) {
      Vec3 p = mesh->positions[i];
      // Turns a vertex back into its sample: 40 units span 36 cells, so p.x = 10 gives x = 9.
      // Rounding takes up the float error. The positions are relative to the terrain, so its
      // offset of -20 plays no part.
      int x = static_cast<int>(std::lround(p.x / 40 * 36)), z = static_cast<int>(std::lround(p.z / 40 * 36));
      EXPECT_NEAR(p.y, 4 * terrain->HeightAt(x, z), 1e-5f);
      EXPECT_NEAR(mesh->uvs[i].x, x / 36.0f, 1e-6f);
      EXPECT_NEAR(mesh->uvs[i].y, z / 36.0f, 1e-6f);
      EXPECT_GT(mesh->normals[i].y, 0);
      seen.insert({x, z});
    }
  }
  // Samples on a border between pieces occur more than once; the set merges them, and the full
  // count shows that none is missing.
  EXPECT_EQ(seen.size(), 37u * 37u);
}

TEST_F(TerrainToMeshTest, PiecesCoverTheGridWhateverItsSize) {
  // Along each axis the pieces number the cells divided by the quads, rounded up. 64 cells by 10
  // gives 7, so 49 pieces; 65 cells by 32 gives 3, so 9. A limit above the grid size gives a
  // single piece, and 0 acts as 1: 8 x 8 cells give 64 pieces.
  struct Case {
    int resolution, quads, pieces;
  } cases[] = {{65, 32, 4}, {65, 64, 1}, {65, 500, 1}, {65, 10, 49}, {66, 32, 9}, {2, 32, 1}, {9, 0, 64}};
  for (const Case& c : cases) {
    Terrain t;
    Hills(t, c.resolution);
    auto pieces = platform::BuildTerrainPieces(t, c.quads);
    EXPECT_EQ(static_cast<int>(pieces.size()), c.pieces) << c.resolution << " by " << c.quads;
    size_t triangles = 0;
    for (const auto& m : pieces) triangles += m->triangleCount();
    EXPECT_EQ(triangles, static_cast<size_t>(c.resolution - 1) * (c.resolution - 1) * 2) << c.resolution;
  }
}

TEST_F(TerrainToMeshTest, RayCastsLandOnTheConvertedGroundAtItsHeight) {
  GameObject* o = MakeTerrain(65);
  o->AddComponent<TerrainToMesh>();
  engine->Step();
  // Sample points on the grid (the terrain starts at -20, -20).
  for (auto [x, z] : {std::pair{32, 32}, {5, 60}, {60, 7}, {48, 20}}) {
    // One cell is 40 / 64 units, so x = 32 lies at world 0. The ray starts at 50, well above the
    // highest possible ground at 4, and points straight down.
    Vec3 top{-20 + 40.0f * x / 64, 50, -20 + 40.0f * z / 64};
    auto hit = engine->physics().Raycast(top, {0, -1, 0});
    ASSERT_TRUE(hit) << x << ", " << z;
    // On a grid point the ground equals the stored height, so the way a cell is split into
    // triangles does not matter.
    EXPECT_NEAR(hit->point.y, 4 * terrain->HeightAt(x, z), 1e-3f) << x << ", " << z;
    EXPECT_EQ(hit->gameObject->parent(), o);
  }
}

TEST_F(TerrainToMeshTest, TheBaseMapKeepsFlatGroundsColourAndShadesTheSlopes) {
  MakeTerrain(65);
  terrain->size.y = 20;  // steep enough to see the light
  platform::BaseMapOptions options;
  options.size = 256;
  auto map = platform::BakeTerrainBaseMap(*terrain, options);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->width(), 256);
  auto at = [&](float u, float v) {
    // Rows follow v and each pixel takes 4 bytes. The fraction is cut off, so 0.5 picks row and
    // column 127.
    const uint8_t* p = &map->pixels()[(static_cast<size_t>(v * 255) * 256 + static_cast<size_t>(u * 255)) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  auto centre = at(0.5f, 0.5f);  // flat
  EXPECT_NEAR(centre[0], 90, 2);
  EXPECT_NEAR(centre[1], 150, 2);
  EXPECT_NEAR(centre[2], 60, 2);
  EXPECT_EQ(centre[3], 255);
  // The light comes from +x, +y, -z: the rise towards -x faces it, the one
  // towards +x faces away.
  EXPECT_GT(at(0.2f, 0.5f)[1], at(0.8f, 0.5f)[1] + 10);

  // Without a texture the material's colour has to fill the map. Pixel 128, 128 lies on the flat
  // middle, where shading leaves it alone: 0.5 becomes about 128, 0.25 about 64 and 1 becomes 255.
  terrain->material->mainTexture.reset();
  terrain->material->color = {0.5f, 0.25f, 1, 1};
  auto plain = platform::BakeTerrainBaseMap(*terrain, options);
  const uint8_t* p = &plain->pixels()[(128 * 256 + 128) * 4];
  EXPECT_NEAR(p[0], 128, 2);
  EXPECT_NEAR(p[1], 64, 2);
  EXPECT_NEAR(p[2], 255, 1);
}

TEST_F(TerrainToMeshTest, ATerrainThatDoesNotFitIsLeftAsItIsWithAnError) {
  // Each case damages one property of an otherwise valid 9 x 9 terrain, so a refusal can be put
  // down to that property.
  struct Case {
    const char* what;
    std::function<void(Terrain&)> spoil;
  } cases[] = {
      {"a resolution below 2", [](Terrain& t) { t.resolution = 1; }},
      {"too few heights", [](Terrain& t) { t.heights.pop_back(); }},
      {"a height that is not a number", [](Terrain& t) { t.heights[17] = std::nanf(""); }},
      {"no extent", [](Terrain& t) { t.size = {0, 4, 40}; }},
      {"an endless size", [](Terrain& t) { t.size.y = INFINITY; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* o = MakeTerrain(9);
    // The damage comes after MakeTerrain has filled the fields and before the step in which the
    // converter would run.
    c.spoil(*terrain);
    auto* converter = o->AddComponent<TerrainToMesh>();
    bool called = false;
    converter->onConverted = [&](TerrainToMesh&) { called = true; };
    engine->Step();
    EXPECT_FALSE(converter->converted());
    EXPECT_FALSE(called);
    EXPECT_TRUE(terrain->enabled());
    EXPECT_EQ(o->childCount(), 0u);
    EXPECT_TRUE(engine.Logged(platform::LogType::Error, "cannot be turned into meshes"));
    // The two functions refuse the same terrain when called directly, with an empty list and a
    // null map.
    EXPECT_TRUE(platform::BuildTerrainPieces(*terrain, 32).empty());
    EXPECT_FALSE(platform::BakeTerrainBaseMap(*terrain, {}));
    // Removes this case's terrain and runs a frame, so the next case starts without it.
    engine->Destroy(o);
    engine->Step();
  }
}

}  // namespace

// sculptora-make-content: writes the local shop's sample content, the same
// bytes on every run: scanned figures (OBJ + JPG, and as packages for the
// link viewer), environment packages, avatar packages (jointed races with
// their clips) and their list, the preview pictures, the catalogues and the
// supported-devices list; also the large figures the benchmarks read, the
// app's own UI pictures, sounds and built-in avatar race, and seeds for the
// fuzz targets. `sculptora-make-content --help` lists the options.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "avatar_races.h"
#include "charted_obj.h"
#include "figure.h"
#include "fuzz_seeds.h"
#include "game_services.h"
#include "game_sprites.h"
#include "platform/core/text.h"
#include "platform/crypto/digest.h"
#include "platform/engine/engine.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/net/package_cache.h"
#include "rasterizer.h"
#include "shapes.h"
#include "sounds.h"
#include "ui_sprites.h"

namespace fs = std::filesystem;
using content::Rgb;
using platform::Vec3;

namespace {

// Replaces a file that is already there and makes the missing folders above it. A failed open or
// write comes back as false, while a folder that cannot be made throws from create_directories.
bool Write(const fs::path& path, const void* data, size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

bool Write(const fs::path& path, const std::string& text) { return Write(path, text.data(), text.size()); }
bool Write(const fs::path& path, const platform::Bytes& bytes) { return Write(path, bytes.data(), bytes.size()); }

// Takes any container with data(), so rendered previews and texture pixels both fit. It must hold
// w * h pixels of four bytes, as only the pointer is passed on.
template <class Pixels>
std::vector<uint8_t> Jpeg(const Pixels& rgba, int w, int h, int quality = 88) {
  return platform::EncodeJpeg(rgba.data(), w, h, quality);
}

// Calls `paint` once per pixel, at the pixel's centre, with u rising to the right and v rising
// upwards while the rows run down. In a texture of size 64 the first pixel gets u = 0.5 / 64 =
// 0.0078 and v = 0.9922.
std::shared_ptr<platform::Texture2D> PaintTexture(int size, const std::string& name,
                                                  const std::function<Rgb(float, float)>& paint) {
  auto t = std::make_shared<platform::Texture2D>(size, size, name);
  auto& px = t->pixels();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb c = paint((x + 0.5f) / size, 1 - (y + 0.5f) / size);
      // Four bytes per pixel, row after row; the cast makes the whole index calculation run in
      // size_t.
      content::StoreOpaque(&px[(static_cast<size_t>(y) * size + x) * 4], c);
    }
  return t;
}

// The names become file names, and the catalogues in MakeSample repeat them by hand, so a renamed
// figure must be renamed there too. The order matters as well, since MakeLarge takes its base
// figure by index. The seeds are fixed so that each run gives the same figures.
std::vector<content::FigureStyle> SampleFigures() {
  content::FigureStyle anna;
  anna.name = "anna";
  anna.seed = 101;
  anna.height = 1.66f;
  anna.girth = 0.92f;
  anna.skin = {0.91f, 0.74f, 0.63f};
  anna.hair = {0.55f, 0.36f, 0.18f};
  anna.top = {0.62f, 0.14f, 0.2f};
  anna.bottom = {0.2f, 0.2f, 0.22f};
  anna.shoes = {0.3f, 0.12f, 0.1f};
  anna.dress = true;
  anna.long_hair = true;
  anna.arm_spread = 0.06f;

  content::FigureStyle ben;
  ben.name = "ben";
  ben.seed = 202;
  ben.height = 1.81f;
  ben.girth = 1.08f;
  ben.skin = {0.76f, 0.56f, 0.42f};
  ben.hair = {0.12f, 0.09f, 0.07f};
  ben.top = {0.16f, 0.36f, 0.55f};
  ben.bottom = {0.12f, 0.17f, 0.32f};
  ben.shoes = {0.85f, 0.85f, 0.82f};
  ben.stripes = true;
  ben.arm_spread = 0.1f;

  content::FigureStyle clara;
  clara.name = "clara";
  clara.seed = 303;
  clara.height = 1.18f;
  clara.girth = 1.0f;
  clara.skin = {0.55f, 0.38f, 0.28f};
  clara.hair = {0.08f, 0.06f, 0.05f};
  clara.top = {0.95f, 0.78f, 0.2f};
  clara.bottom = {0.35f, 0.55f, 0.3f};
  clara.shoes = {0.8f, 0.2f, 0.25f};
  clara.long_sleeves = true;
  clara.long_hair = true;
  clara.arm_spread = 0.14f;
  return {anna, ben, clara};
}

// Every camera distance is a multiple of the height, so tall and short figures fill the same share
// of the picture. For a height of 1.81 the eye is at (1.086, 1.122, 4.344) and looks at (0, 0.905,
// 0).
std::vector<uint8_t> FigurePreview(const content::Figure& f, float height) {
  content::Camera cam{{0.6f * height, 0.62f * height, 2.4f * height}, {0, 0.5f * height, 0}, 30};
  return content::Render({{f.mesh.get(), f.texture.get()}}, cam, 512, 512, {0.86f, 0.88f, 0.92f},
                         {0.62f, 0.64f, 0.7f});
}

// Adds a renderer with one textured material to `o`.
void Dress(platform::GameObject* o, std::shared_ptr<platform::Mesh> mesh,
           std::shared_ptr<platform::Texture2D> texture, platform::Color color = platform::Color::White()) {
  auto* r = o->AddComponent<platform::MeshRenderer>();
  r->mesh = std::move(mesh);
  // Each call makes its own material, so a tint stays with this one object even where several
  // objects share a texture.
  auto m = std::make_shared<platform::Material>();
  m->name = o->name();
  m->color = color;
  m->mainTexture = std::move(texture);
  r->materials.push_back(m);
}

// `at` is relative to the parent, so moving the parent takes the child along.
platform::GameObject* Child(platform::Engine& e, platform::GameObject* parent, const char* name, Vec3 at) {
  platform::GameObject* o = e.CreateObject(name, parent);
  o->transform().SetLocalPosition(at);
  return o;
}

// The studio's textures are painted once and shared by its objects through shared pointers. Each
// noise call has a fixed seed of its own, which keeps the surfaces different from one another and
// the same on every run.
std::unique_ptr<platform::GameObject> BuildStudio(platform::Engine& e) {
  auto root = e.CreatePrototype("Model");
  auto concrete = PaintTexture(512, "studio_floor", [](float u, float v) {
    float n = content::Fractal(u * 12, v * 12, 41);
    return Rgb{0.72f + 0.12f * n, 0.71f + 0.12f * n, 0.7f + 0.12f * n};
  });
  auto paper = PaintTexture(256, "studio_paper", [](float u, float v) {
    float n = content::Fractal(u * 6, v * 6, 43);
    return Rgb{0.93f + 0.04f * n, 0.93f + 0.04f * n, 0.95f + 0.04f * n};
  });
  auto metal = PaintTexture(64, "studio_metal", [](float u, float v) {
    float n = content::Fractal(u * 8, v * 30, 47);
    return Rgb{0.16f + 0.08f * n, 0.16f + 0.08f * n, 0.18f + 0.08f * n};
  });
  // The floor lies 0.002 below zero, because the plinth's top disc is placed at -0.02 + 0.02 = 0,
  // the height of the origin. On one level the two surfaces would share a plane and flicker where
  // they overlap.
  Dress(Child(e, root.get(), "Floor", {0, -0.002f, 0}), content::Disc(6, 64, 6), concrete);
  Dress(Child(e, root.get(), "Backdrop", {0, 0, -1.5f}), content::Cyclorama(7, 4, 3.5f, 1.0f, 12), paper);
  platform::GameObject* plinth = Child(e, root.get(), "Plinth", {0, -0.02f, 0});
  Dress(Child(e, plinth, "Side", {0, 0, 0}), content::Cylinder(0.55f, 0.55f, 0.02f, 48), paper);
  Dress(Child(e, plinth, "Top", {0, 0.02f, 0}), content::Disc(0.55f, 48, 1), paper);
  // One pass per lamp, with `side` mirroring both the place and the turn: -1 puts the stand at x =
  // -2.2 with its box turned by -35 degrees, and 1 gives 2.2 and 35.
  for (float side : {-1.0f, 1.0f}) {
    platform::GameObject* stand = Child(e, root.get(), side < 0 ? "LightLeft" : "LightRight", {side * 2.2f, 0, 1.2f});
    Dress(Child(e, stand, "Pole", {0, 0, 0}), content::Cylinder(0.03f, 0.02f, 2.1f, 12), metal);
    platform::GameObject* box = Child(e, stand, "Softbox", {0, 2.0f, 0});
    box->transform().SetLocalEulerAngles({20, side * 35, 0});
    Dress(box, content::Box({0.9f, 0.6f, 0.25f}), paper, {1, 1, 0.97f, 1});
  }
  return root;
}

std::unique_ptr<platform::GameObject> BuildMeadow(platform::Engine& e) {
  auto root = e.CreatePrototype("Model");
  auto grass = PaintTexture(1024, "meadow_grass", [](float u, float v) {
    // Two noises at different scales: the coarse one, `patch`, blends two greens over wide areas,
    // and the fine one then changes the brightness from texel to texel.
    float n = content::Fractal(u * 40, v * 40, 51, 5);
    float patch = content::Fractal(u * 6, v * 6, 53);
    Rgb c = content::Mix(Rgb{0.2f, 0.42f, 0.13f}, Rgb{0.42f, 0.58f, 0.2f}, patch);
    c = content::Scale(c, 0.8f + 0.4f * n);
    // The factor 1024 must equal the texture's size: u * 1024 is then x + 0.5, which the cast
    // turns into the texel's own column, so each texel gets one draw of its own.
    if (content::Random01(static_cast<uint32_t>(u * 1024), static_cast<uint32_t>(v * 1024), 57) > 0.997f)
      c = {0.95f, 0.9f, 0.4f};  // a flower
    return c;
  });
  auto bark = PaintTexture(128, "meadow_bark", [](float u, float v) {
    float n = content::Fractal(u * 4, v * 30, 61);
    return Rgb{0.3f + 0.15f * n, 0.2f + 0.1f * n, 0.12f + 0.06f * n};
  });
  auto leaves = PaintTexture(256, "meadow_leaves", [](float u, float v) {
    float n = content::Fractal(u * 30, v * 30, 67);
    return Rgb{0.12f + 0.15f * n, 0.32f + 0.25f * n, 0.1f + 0.1f * n};
  });
  auto stone = PaintTexture(128, "meadow_stone", [](float u, float v) {
    float n = content::Fractal(u * 10, v * 10, 71);
    return Rgb{0.45f + 0.2f * n, 0.44f + 0.2f * n, 0.42f + 0.2f * n};
  });

  // The terrain starts at its corner, so half its size of 40 is taken off in x and z to put its
  // middle at the origin.
  platform::GameObject* ground = Child(e, root.get(), "Terrain", {-20, 0, -20});
  auto* terrain = ground->AddComponent<platform::Terrain>();
  // 65 samples along a side make 64 cells of 40 / 64 = 0.625 each, with sample 32 exactly in the
  // middle. The loops below and the size of `heights` repeat the 65 and must change with it.
  terrain->resolution = 65;
  terrain->size = {40, 4, 40};
  terrain->heights.resize(65 * 65);
  for (int z = 0; z < 65; ++z)
    for (int x = 0; x < 65; ++x) {
      // Distances are in half widths: -1 and 1 at the edges, 0 in the middle, so r = 0.15 lies 3
      // units from the origin.
      float dx = (x - 32) / 32.0f, dz = (z - 32) / 32.0f;
      float r = std::sqrt(dx * dx + dz * dz);
      float hills = content::Fractal(x / 12.0f, z / 12.0f, 73, 4);
      // Flat where the figure stands, rising towards the edges.
      float rise = std::clamp((r - 0.15f) / 0.7f, 0.0f, 1.0f);
      // Up to r = 0.15 the rise is 0 and the ground stays flat; from r = 0.85 it is 1 and the
      // hills have their full height. At r = 0.5 it is 0.5, and squaring leaves a quarter, which
      // makes the slope start gently. The values are fractions that are multiplied by size.y, here
      // 4, when the mesh is made.
      terrain->heights[static_cast<size_t>(z * 65 + x)] = rise * rise * hills;
    }
  terrain->material = std::make_shared<platform::Material>();
  terrain->material->name = "meadow_grass";
  terrain->material->mainTexture = grass;

  const Vec3 trees[] = {{-6, 0, -8}, {7, 0, -9}, {-9, 0, 3}, {10, 0, 5}, {2, 0, -12}, {-3, 0, 11}};
  for (size_t i = 0; i < std::size(trees); ++i) {
    std::string name = "Tree" + std::to_string(i + 1);
    platform::GameObject* tree = e.CreateObject(name, root.get());
    // Drawn from the tree's index and a fixed seed, so the trees differ in size but each keeps its
    // own on every run.
    float scale = 0.8f + 0.5f * content::Random01(static_cast<uint32_t>(i), 0, 79);
    // The lift of 0.4 is the same for all trees and is not read from the terrain, so a change to
    // the hills or to these places can leave a trunk floating or sunk.
    tree->transform().SetLocalPosition(trees[i] + Vec3(0, 0.4f, 0));
    tree->transform().SetLocalScale({scale, scale, scale});
    Dress(Child(e, tree, "Trunk", {0, 0, 0}), content::Cylinder(0.22f, 0.14f, 2.4f, 16), bark);
    Dress(Child(e, tree, "Crown", {0, 3.0f, 0}), content::Sphere(1.4f, 24, 16), leaves);
  }
  const Vec3 rocks[] = {{2.5f, 0, 1.8f}, {-2.2f, 0, -1.5f}, {3.5f, 0, -3}};
  for (size_t i = 0; i < std::size(rocks); ++i) {
    platform::GameObject* rock = Child(e, root.get(), ("Rock" + std::to_string(i + 1)).c_str(), rocks[i]);
    // An uneven scale turns the sphere into a flat stone.
    rock->transform().SetLocalScale({0.5f, 0.3f, 0.4f});
    Dress(rock, content::Sphere(1, 12, 8), stone);
  }
  return root;
}

// Draws a prototype tree (mesh renderers and terrains) for a preview.
void Collect(const platform::GameObject& o, const platform::Mat4& parent,
             std::vector<content::Drawable>& out, std::vector<std::shared_ptr<platform::Mesh>>& keep) {
  // The parent's matrix stands on the left, so a point goes through the object's own transform
  // first and then through those of its ancestors.
  platform::Mat4 m = parent * o.transform().localMatrix();
  if (const auto* r = o.GetComponent<platform::MeshRenderer>(); r && r->mesh) {
    // Only the first material is drawn. Without one the object is plain white; with one that has
    // no texture, its colour alone remains.
    const auto* mat = r->materials.empty() ? nullptr : r->materials[0].get();
    Rgb tint = mat ? Rgb{mat->color.r, mat->color.g, mat->color.b} : Rgb{1, 1, 1};
    // The drawable holds plain pointers into the tree, so the tree must outlive the rendering.
    out.push_back({r->mesh.get(), mat && mat->mainTexture ? mat->mainTexture.get() : nullptr, tint, m});
  }
  if (const auto* t = o.GetComponent<platform::Terrain>()) {
    auto mesh = std::make_shared<platform::Mesh>();
    mesh->submeshes.emplace_back();
    // At least 2 samples per side are needed, as the spacing divides by n - 1.
    int n = t->resolution;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // Samples run from edge to edge: with n = 65, x = 64 lands exactly on size.x.
        mesh->positions.push_back({t->size.x * x / (n - 1), t->size.y * t->HeightAt(x, z), t->size.z * z / (n - 1)});
        // The texture coordinates run from 0 to 8 over the whole terrain rather than to 1, so the
        // grass repeats and does not look stretched.
        mesh->uvs.push_back({x / float(n - 1) * 8, z / float(n - 1) * 8});
      }
    for (int z = 0; z + 1 < n; ++z)
      for (int x = 0; x + 1 < n; ++x) {
        // Corners of one cell, with c and d in the next row. For n = 65 the first cell has a = 0,
        // b = 1, c = 65 and d = 66, giving the triangles 0, 65, 1 and 1, 65, 66. This order winds
        // them so that they face upwards; swapping two corners would turn the normals down.
        uint32_t a = static_cast<uint32_t>(z * n + x), b = a + 1, c = a + static_cast<uint32_t>(n), d = c + 1;
        mesh->submeshes[0].insert(mesh->submeshes[0].end(), {a, c, b, b, c, d});
      }
    mesh->ComputeNormals();
    // No object in the tree owns this mesh. `keep` holds it for the caller, since the drawable's
    // plain pointer would otherwise dangle at the end of this block.
    keep.push_back(mesh);
    out.push_back({mesh.get(), t->material ? t->material->mainTexture.get() : nullptr, {1, 1, 1}, m});
  }
  // Children get the combined matrix `m`, not `parent`, so transforms add up down the tree.
  for (const auto& child : o.children()) Collect(*child, m, out, keep);
}

// `keep` must live until Render returns, because it owns the terrain meshes that the drawables
// point to. The eye is given for each environment, while the view always aims 0.8 above the
// origin.
std::vector<uint8_t> EnvironmentPreview(const platform::GameObject& root, Vec3 eye) {
  std::vector<content::Drawable> drawables;
  std::vector<std::shared_ptr<platform::Mesh>> keep;
  Collect(root, platform::Mat4(1.0f), drawables, keep);
  return content::Render(drawables, {eye, {0, 0.8f, 0}, 50}, 512, 512, {0.55f, 0.72f, 0.92f},
                         {0.86f, 0.9f, 0.95f});
}

// An avatar race as it stands, for its preview.
std::vector<uint8_t> RacePreview(const platform::GameObject& body, float height) {
  std::vector<content::Drawable> drawables;
  std::vector<std::shared_ptr<platform::Mesh>> keep;
  Collect(body, platform::Mat4(1.0f), drawables, keep);
  // The same framing as in FigurePreview, so that avatars and scans look alike side by side.
  content::Camera cam{{0.6f * height, 0.62f * height, 2.4f * height}, {0, 0.5f * height, 0}, 30};
  return content::Render(drawables, cam, 512, 512, {0.86f, 0.88f, 0.92f}, {0.62f, 0.64f, 0.7f});
}

// A scanned figure as a package of one object "Model", for the link viewer.
platform::Bytes FigurePackage(platform::Engine& e, const content::Figure& f, std::string& error) {
  auto root = e.CreatePrototype("Model");
  // Mesh and texture are shared with the figure, not copied. The mesh goes in unshifted: only the
  // OBJ files are moved for the holder.
  Dress(root.get(), f.mesh, f.texture);
  return platform::AssetPackage::Save({root.get()}, error);
}

// The avatar packages and their list, as the avatar package server has them.
bool WriteAvatarPackages(platform::Engine& e, const fs::path& out) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const content::RaceStyle& race : content::SampleRaces()) {
    std::string error;
    platform::Bytes glb = content::BuildRacePackage(e, race, error);
    // An empty result is the sign of failure, with the reason in `error`. The run stops here,
    // before the list is written, so no list names a package that could not be built.
    if (glb.empty()) {
      std::fprintf(stderr, "cannot write the %s avatar package: %s\n", race.name.c_str(), error.c_str());
      return false;
    }
    Write(out / "avatars" / (race.name + ".glb"), glb);
    auto body = content::BuildRaceBody(e, race);
    Write(out / "previews" / (race.name + ".jpg"), Jpeg(RacePreview(*body, race.height), 512, 512));
    // Size and hash are taken from the very bytes written above, so a reader can check its
    // download against them. The ordered JSON type keeps the keys in this order in the file.
    list.push_back({{"name", race.name},
                    {"file", race.name + ".glb"},
                    {"version", 1},
                    {"bytes", glb.size()},
                    {"sha256", platform::Sha256Hex(glb.data(), glb.size())},
                    {"dependencies", nlohmann::ordered_json::array()}});
    std::printf("avatar race %s: %zu bytes\n", race.name.c_str(), glb.size());
  }
  nlohmann::ordered_json index = {{"format", "sculptora-avatar-packages"}, {"version", 1}, {"packages", list}};
  Write(out / "avatars" / "index.json", index.dump(2) + "\n");
  return true;
}

// The races the app ships with, so that its first avatar needs no network.
bool WriteBuiltInRaces(const fs::path& dir) {
  platform::EngineOptions options;
  // The engine gets a scratch folder inside the output folder, which is removed at the end.
  options.data_dir = dir / ".work";
  options.streaming_assets_dir = dir / ".work";
  options.log_to_stderr = false;
  auto engine = std::make_unique<platform::Engine>(std::move(options));
  bool ok = true;
  for (const content::RaceStyle& race : content::SampleRaces()) {
    // The race is picked by name; if SampleRaces had no "robot", nothing would be written and the
    // result would still be true.
    if (race.name != "robot") continue;
    std::string error;
    platform::Bytes glb = content::BuildRacePackage(*engine, race, error);
    ok = ok && !glb.empty() && Write(dir / "avatars" / (race.name + ".glb"), glb);
  }
  // The engine is destroyed before its scratch folder is deleted, so it cannot be using files
  // there any more.
  engine.reset();
  fs::remove_all(dir / ".work");
  return ok;
}

// "${BASE}" goes into the file as it stands; nothing here fills it in. The preview's name is
// lower-cased to match the files on disk: "HumanFemale" points to humanfemale.jpg.
nlohmann::ordered_json Figure(const std::string& name, int is_raw, const std::string& title,
                              const std::string& scan_id, const std::string& address) {
  return {{"name", name},
          {"is_raw", is_raw},
          {"scan_id", scan_id},
          {"kivo_asset_url", address},
          {"title", title},
          {"preview_url", "${BASE}/content/previews/" + platform::ToLowerAscii(name) + ".jpg"}};
}

// "{0}" is also left for the reader to fill in. MakeSample puts the packages under
// environments/AndroidAssetBundles, so the address leads to a file only with that folder name.
nlohmann::ordered_json Environment(const std::string& name, const std::string& title) {
  return {{"name", name},
          {"kivo_asset_url", "${BASE}/content/environments/{0}/" + name + ".glb"},
          {"title", title},
          {"preview_url", "${BASE}/content/previews/" + name + ".jpg"}};
}

// The figure holder seats a scan at (0.402, 0, 0) of its own frame (its
// constant); scans are written that far to the -x side, so that the figure
// stands on the holder's origin, where the AR scenes put the holder.
void SeatForTheHolder(platform::Mesh& mesh) {
  // Shifts the mesh in place, so it must run once per mesh. A point at x = 0.1 is written as
  // -0.302, and the holder's 0.402 brings it back to 0.1.
  for (Vec3& p : mesh.positions) p.x -= 0.402f;
}

std::string SeatedObj(const platform::Mesh& mesh, const std::string& material_library) {
  // Works on a copy, because MakeSample still needs the unshifted mesh for the preview and the
  // package.
  platform::Mesh seated = mesh;
  SeatForTheHolder(seated);
  return content::WriteObj(seated, material_library, "scan");
}

int MakeSample(const fs::path& out) {
  platform::EngineOptions options;
  options.data_dir = out / ".work";
  options.streaming_assets_dir = out / ".work";
  options.log_to_stderr = false;
  auto engine = std::make_unique<platform::Engine>(std::move(options));

  for (const content::FigureStyle& style : SampleFigures()) {
    content::Figure f = content::BuildFigure(style);
    Write(out / "figures" / (style.name + ".obj"), SeatedObj(*f.mesh, style.name + ".mtl"));
    // The material's name must be the "scan" that SeatedObj passes to WriteObj, or the OBJ would
    // refer to a material that this file does not define. The picture is named without a folder
    // since all three files lie side by side.
    Write(out / "figures" / (style.name + ".mtl"), "newmtl scan\nKd 1 1 1\nmap_Kd " + style.name + ".jpg\n");
    Write(out / "figures" / (style.name + ".jpg"),
          Jpeg(f.texture->pixels(), f.texture->width(), f.texture->height(), 90));
    Write(out / "previews" / (style.name + ".jpg"), Jpeg(FigurePreview(f, style.height), 512, 512));
    std::string error;
    platform::Bytes glb = FigurePackage(*engine, f, error);
    if (glb.empty()) {
      std::fprintf(stderr, "cannot write the %s figure package: %s\n", style.name.c_str(), error.c_str());
      return 1;
    }
    Write(out / "figures" / (style.name + ".glb"), glb);
    std::printf("figure %s: %zu triangles\n", style.name.c_str(), f.mesh->triangleCount());
  }
  if (!WriteAvatarPackages(*engine, out)) return 1;

  struct Env {
    const char* name;
    std::unique_ptr<platform::GameObject> root;
    Vec3 eye;
  };
  // Each environment comes with its own eye point for the preview: the meadow is much wider than
  // the studio and is seen from further away.
  Env envs[] = {{"studio", BuildStudio(*engine), {2.5f, 2.2f, 5.5f}},
                {"meadow", BuildMeadow(*engine), {6, 4, 12}}};
  for (Env& env : envs) {
    std::string error;
    platform::Bytes glb = platform::AssetPackage::Save({env.root.get()}, error);
    if (glb.empty()) {
      std::fprintf(stderr, "cannot write the %s package: %s\n", env.name, error.c_str());
      return 1;
    }
    Write(out / "environments" / "AndroidAssetBundles" / (std::string(env.name) + ".glb"), glb);
    Write(out / "previews" / (std::string(env.name) + ".jpg"), Jpeg(EnvironmentPreview(*env.root, env.eye), 512, 512));
  }

  // Catalogues: avatar figures and scans side by side, an avatar first (a new
  // user's first figure is the first entry's avatar package).
  using J = nlohmann::ordered_json;
  // Scans carry the height of the print the customer ordered, where one was.
  auto scan = [](const char* name, const char* title, const char* id) {
    J f = Figure(name, 1, title, id, std::string("${BASE}/content/figures/") + name + ".obj");
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses. Clara gets no print height, so the key is missing from her entry.
    if (std::string(name) == "anna") f["print_height_cm"] = 20;
    if (std::string(name) == "ben") f["print_height_cm"] = 15;
    return f;
  };
  // Avatars have is_raw 0, an empty scan id and a GLB address, where scans have 1, an id and an
  // OBJ address.
  J robot = Figure("Robot", 0, "Robot", "", "${BASE}/content/avatars/robot.glb");
  J female = Figure("HumanFemale", 0, "Avatar", "", "${BASE}/content/avatars/humanfemale.glb");
  J studio = Environment("studio", "Photo studio"), meadow = Environment("meadow", "Meadow");
  struct Catalogue {
    const char* file;
    J figures;
  };
  // Each entry becomes one file named after `file`. The lists differ in length, order and first
  // avatar, but all of them get the same two environments.
  Catalogue catalogues[] = {
      {"anonymous", J::array({robot, scan("anna", "Anna", "10571"), scan("ben", "Ben", "10572")})},
      {"guest", J::array({robot, scan("anna", "Anna", "10571"), scan("ben", "Ben", "10572"),
                          scan("clara", "Clara", "10573")})},
      {"developer1", J::array({female, scan("clara", "Clara", "10573"), robot, scan("ben", "Ben", "10572")})},
      {"developer2", J::array({robot, female, scan("anna", "Anna", "10571"), scan("clara", "Clara", "10573")})},
  };
  for (const Catalogue& c : catalogues) {
    J doc = {{"personModels", c.figures}, {"environmentModels", J::array({studio, meadow})}};
    Write(out / "catalogues" / (std::string(c.file) + ".json"), doc.dump(2) + "\n");
  }
  // The devices list: the phones of the built-in list plus the desktop.
  J devices = {{"list", J::array({"Desktop PC", "Google Pixel 2", "Pixel3", "iPhone10,3", "samsung SM-G950F",
                                  "samsung SM-G973F", "ANE-LX1"})}};
  Write(out / "devices_obj.json", devices.dump() + "\n");
  content::WriteGameServicesSettings(out);
  engine.reset();
  fs::remove_all(out / ".work");
  // The stamp comes last, after every step that can end the run early, so a run that stopped with
  // an error does not write it.
  Write(out / "content.stamp", "sample content, version 1\n");
  return 0;
}

// One figure of about a million triangles with an 8192² texture, written
// with shared indices ("f 7/7/7 ...") or, `charted`, with UV charts.
int MakeLarge(const fs::path& out, bool charted) {
  // Starts from the second sample figure, ben, and raises the mesh detail and the texture size.
  // The new name keeps the files apart from the small figure's and the two large variants apart
  // from each other.
  content::FigureStyle big = SampleFigures()[1];
  big.name = charted ? "large_seams_scan" : "large_scan";
  big.detail = 7;
  big.texture_size = 8192;
  content::Figure f = content::BuildFigure(big);
  const std::string name = big.name;
  // Shifted in place, unlike in SeatedObj: no preview or package follows, and a copy of a mesh
  // this large would cost memory for nothing.
  SeatForTheHolder(*f.mesh);
  Write(out / "figures" / (name + ".obj"), charted ? content::WriteChartedObj(*f.mesh, name + ".mtl", "scan")
                                                   : content::WriteObj(*f.mesh, name + ".mtl", "scan"));
  Write(out / "figures" / (name + ".jpg"), Jpeg(f.texture->pixels(), f.texture->width(), f.texture->height(), 90));
  std::printf("%s: %zu triangles, %d x %d texture\n", name.c_str(), f.mesh->triangleCount(), f.texture->width(),
              f.texture->height());
  return 0;
}

int MakeAppAssets(const fs::path& dir) {
  // The steps run in this order and the first failure skips the rest; what was written before it
  // stays on disk. Both sprite makers write into the same folder, so their file names must not
  // clash.
  if (content::MakeUiSprites(dir / "sprites") && content::MakeSounds(dir / "sounds") &&
      WriteBuiltInRaces(dir) && content::MakeGameSprites(dir / "sprites") &&
      content::WriteGameServicesCatalogue(dir))
    return 0;
  std::fprintf(stderr, "sculptora-make-content: cannot write the app's assets in %s\n", dir.c_str());
  return 1;
}

int MakeFuzzSeeds(const fs::path& dir) {
  if (content::WriteFuzzSeeds(dir)) return 0;
  std::fprintf(stderr, "sculptora-make-content: cannot write the fuzz seeds in %s\n", dir.c_str());
  return 1;
}

// Kept by hand in step with the options that main accepts.
const char kUsage[] =
    "usage: sculptora-make-content [OPTION] OUT_DIR\n"
    "\n"
    "Writes content into OUT_DIR, the same bytes on every run.\n"
    "\n"
    "  (no option)     the local shop's sample content: scanned figures, environment\n"
    "                  and avatar packages, previews, catalogues and the\n"
    "                  supported-devices list\n"
    "  --large         figures/large_scan.obj and .jpg: a figure of about a million\n"
    "                  triangles with an 8192 x 8192 texture, corners as \"7/7/7\"\n"
    "  --large-seams   figures/large_seams_scan.obj and .jpg: the same figure with UV\n"
    "                  charts, corners as \"12/40/7\"\n"
    "  --app-assets    the app's own UI pictures (OUT_DIR/sprites), sounds\n"
    "                  (OUT_DIR/sounds), built-in avatar race (OUT_DIR/avatars) and\n"
    "                  game-services catalogue (OUT_DIR/gameservices)\n"
    "  --fuzz-seeds    files of the kinds outside tools write, for the fuzz targets\n"
    "  --help          this text\n"
    "\n"
    "An OUT_DIR that starts with '-' follows \"--\".\n";

// A usage error: said on stderr with the usage, exit status 2, nothing written.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "sculptora-make-content: %s\n\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

// Reads all arguments before any work starts, so a mistake late in the command line is refused
// with nothing written. The exit status is 0 for success, 1 when writing fails and 2 for wrong
// usage.
int main(int argc, char** argv) {
  std::string mode;
  std::vector<std::string> folders;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument and a lone "-" count as folders, and after "--" everything does, so "--
    // -out" writes into a folder called "-out".
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      folders.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help ends the run at once, even after a mode or without a folder, but a wrong option
      // before it is refused first.
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--large" || arg == "--large-seams" || arg == "--app-assets" || arg == "--fuzz-seeds") {
      // A second mode is refused even if it repeats the first, as in "--large --large".
      if (!mode.empty()) return Refuse("choose one of " + mode + " and " + arg);
      mode = arg;
    } else {
      return Refuse("unknown option " + arg);
    }
  }
  // Checked only after the loop, since options may stand before or after the folder.
  if (folders.size() != 1)
    return Refuse(folders.empty() ? "no output folder given" : "give one output folder, not " +
                                                                 std::to_string(folders.size()));
  const fs::path out = folders[0];
  if (mode == "--large") return MakeLarge(out, false);
  if (mode == "--large-seams") return MakeLarge(out, true);
  if (mode == "--app-assets") return MakeAppAssets(out);
  if (mode == "--fuzz-seeds") return MakeFuzzSeeds(out);
  return MakeSample(out);
}

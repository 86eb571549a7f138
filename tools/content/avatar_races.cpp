/*
 * Builds sample avatars in code: a joint tree, meshes hung on it, colour materials, a note telling
 * the editor what may vary, and the animation clips. It all derives from one RaceStyle, whose
 * height scales the lengths and whose build scales the widths of trunk and hips. BuildRacePackage
 * makes body and clips and saves them together. The pieces are tied by names: clips and the
 * editing note address joints and parts by path, so a renamed joint or part must change wherever
 * it is spelt out.
 */
#include "avatar_races.h"

#include <cmath>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/avatar/race_editing.h"
#include "platform/formats/asset_package.h"
#include "platform/resource/mesh.h"
#include "platform/resource/object_notes.h"
#include "platform/resource/texture.h"
#include "shapes.h"

namespace content {

using platform::AnimationClip;
using platform::GameObject;
using platform::Vec3;

namespace {

// The skeleton, in shares of the height: each joint's place in its parent.
struct JointSpec {
  const char* name;
  const char* parent;  // nullptr: under the race's root
  Vec3 at;             // × height (x also × build)
};

// A parent must stand above its children, since BuildRaceBody looks it up while walking the table
// in order. Left is +X. The heights add up from the ground: hips at 0.53, less 0.025 to the hip
// joint and 0.235 twice down the leg, puts the ankle at 0.035 of the height.
const JointSpec kJoints[] = {
    {"Hips", nullptr, {0, 0.53f, 0}},
    {"Spine", "Hips", {0, 0.06f, 0}},
    {"Chest", "Spine", {0, 0.12f, 0}},
    {"Neck", "Chest", {0, 0.115f, 0}},
    {"Head", "Neck", {0, 0.05f, 0}},
    {"ShoulderL", "Chest", {0.105f, 0.095f, 0}},
    {"ElbowL", "ShoulderL", {0, -0.17f, 0}},
    {"HandL", "ElbowL", {0, -0.15f, 0}},
    {"ShoulderR", "Chest", {-0.105f, 0.095f, 0}},
    {"ElbowR", "ShoulderR", {0, -0.17f, 0}},
    {"HandR", "ElbowR", {0, -0.15f, 0}},
    {"HipL", "Hips", {0.052f, -0.025f, 0}},
    {"KneeL", "HipL", {0, -0.235f, 0}},
    {"AnkleL", "KneeL", {0, -0.235f, 0}},
    {"HipR", "Hips", {-0.052f, -0.025f, 0}},
    {"KneeR", "HipR", {0, -0.235f, 0}},
    {"AnkleR", "KneeR", {0, -0.235f, 0}},
};

// A joint's path under the race's root: "Hips/Spine/Chest".
std::string JointPath(const std::string& joint) {
  // Recurses from the joint up to the hips, so "KneeL" gives "Hips/HipL/KneeL". A name that is not
  // in the table comes back unchanged, with no error.
  for (const JointSpec& j : kJoints)
    if (joint == j.name) return j.parent ? JointPath(j.parent) + "/" + joint : joint;
  return joint;
}

// Calls `shade` once per pixel, at its centre, and stores the result as an equal grey in all three
// channels. Rows run down while v runs up: with size 4, row 0 has v = 0.875 and row 3 has v =
// 0.125.
std::shared_ptr<platform::Texture2D> Paint(int size, const std::string& name,
                                           const std::function<float(float, float)>& shade) {
  auto t = std::make_shared<platform::Texture2D>(size, size, name);
  auto& px = t->pixels();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float v = shade((x + 0.5f) / size, 1 - (y + 0.5f) / size);
      StoreOpaque(&px[(static_cast<size_t>(y) * size + x) * 4], Rgb{v, v, v});
    }
  return t;
}

// The face on the head sphere: u = 0.25 looks forward (+Z), v runs up.
// Shades of grey over the skin colour; the eyes and brows stay dark.
std::shared_ptr<platform::Texture2D> FaceTexture(bool robot) {
  return Paint(256, robot ? "visor" : "face", [robot](float u, float v) {
    float du = u - 0.25f;
    if (robot) {
      float band = std::abs(v - 0.58f);
      if (band < 0.07f && std::abs(du) < 0.16f) return 0.35f;  // the visor slit
      return 0.85f + 0.1f * Fractal(u * 20, v * 20, 7);
    }
    float skin = 0.96f + 0.04f * Fractal(u * 30, v * 30, 5);
    for (float side : {-1.0f, 1.0f}) {
      // The eyes sit at u = 0.205 and 0.295. Each shape is an ellipse whose divisors are its
      // squared half-axes: the eye's are about 0.022 by 0.04, the iris's 0.011 by 0.02. The first
      // shape that holds the point decides its shade.
      float ex = du - side * 0.045f, ey = v - 0.56f;
      if (ex * ex / 0.0005f + ey * ey / 0.0016f < 1)
        return ex * ex / 0.00013f + ey * ey / 0.0004f < 1 ? 0.08f : 1.15f;  // iris, white
      float by = v - 0.64f;
      if (ex * ex / 0.0012f + by * by / 0.00012f < 1) return 0.35f;  // brow
    }
    // The middle line of the mouth is v = 0.38 - 1.2 × du × du, a slight arch: at du = 0.03 it
    // lies about 0.001 lower than at the centre.
    float my = v - 0.38f + 1.2f * du * du;
    if (du * du / 0.0012f + my * my / 0.0002f < 1) return 0.7f;  // mouth
    return skin;
  });
}

std::shared_ptr<platform::Texture2D> FabricTexture(const std::string& name, uint32_t seed) {
  return Paint(64, name, [seed](float u, float v) {
    float weave = 0.96f + 0.04f * std::sin(u * 200) * std::sin(v * 200);
    return weave * (0.86f + 0.14f * Fractal(u * 8, v * 8, seed));
  });
}

// The name is also that of a colour slot in RaceEditingNote, so the two sets of names have to
// agree. The colour carries the hue and the grey texture only shades it.
std::shared_ptr<platform::Material> Slot(const std::string& name, Rgb colour,
                                         std::shared_ptr<platform::Texture2D> texture) {
  auto m = std::make_shared<platform::Material>();
  m->name = name;
  m->color = {colour.r, colour.g, colour.b, 1};
  m->mainTexture = std::move(texture);
  return m;
}

struct Materials {
  std::shared_ptr<platform::Material> skin, face, hair, top, trousers, shoes;
};

Materials MakeMaterials(const RaceStyle& s) {
  Materials m;
  if (s.robot) {
    // The robot's joints, visor, body plates and leg plates take the slots
    // a person's skin, hair, top and trousers have.
    m.skin = Slot("skin", s.skin, FabricTexture("joint", 92));
    m.face = Slot("hair", s.hair, FaceTexture(true));
    m.hair = m.face;
    m.top = Slot("top", s.top, FabricTexture("plate", 91));
    m.trousers = Slot("trousers", s.trousers, FabricTexture("legplate", 94));
    m.shoes = Slot("shoes", s.shoes, FabricTexture("boots", 93));
  } else {
    m.skin = Slot("skin", s.skin, Paint(32, "skin", [](float u, float v) { return 0.95f + 0.05f * Fractal(u * 6, v * 6, 3); }));
    // The face needs its own texture but keeps the name "skin", so face and body fall under one
    // colour slot.
    m.face = Slot("skin", s.skin, FaceTexture(false));
    m.hair = Slot("hair", s.hair, Paint(64, "hair", [](float u, float v) {
      return 0.75f + 0.3f * Fractal(u * 60, v * 4, 11);
    }));
    m.top = Slot("top", s.top, FabricTexture("top", 21));
    m.trousers = Slot("trousers", s.trousers, FabricTexture("trousers", 23));
    m.shoes = Slot("shoes", s.shoes, FabricTexture("shoes", 25));
  }
  return m;
}

// A part: a mesh on its own child of the joint, placed and scaled there,
// so that clips turning the joint leave its shape alone.
GameObject* Part(platform::Engine& e, GameObject* joint, const char* name, std::shared_ptr<platform::Mesh> mesh,
                 std::shared_ptr<platform::Material> material, Vec3 at, Vec3 scale = {1, 1, 1}, Vec3 euler = {0, 0, 0}) {
  // The part becomes a child of the joint under this name, giving paths such as
  // "Hips/Spine/Chest/Torso" that RaceEditingNote spells out again.
  GameObject* o = e.CreateObject(name, joint);
  o->transform().SetLocalPosition(at);
  o->transform().SetLocalScale(scale);
  o->transform().SetLocalEulerAngles(euler);
  auto* r = o->AddComponent<platform::MeshRenderer>();
  r->mesh = std::move(mesh);
  r->materials.push_back(std::move(material));
  return o;
}

// A limb from the joint downwards, `length` long, narrowing from r0 to r1.
std::shared_ptr<platform::Mesh> Limb(float length, float r0, float r1, bool robot) {
  // A robot's limb is a box 1.5 × r0 wide all along; r1 plays no part.
  if (robot) return Box({r0 * 1.5f, length, r0 * 1.5f});
  // The mesh has its lower end at its origin, which the caller places at -length, so the lower
  // radius r1 goes first.
  return Cylinder(r1, r0, length, 20);
}

using Json = nlohmann::ordered_json;

Json Triple(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
Json Colour(Rgb c) { return Json::array({c.r, c.g, c.b}); }

// One entry of a shape: the values of one property at shape value 0 and at 1. The property's name
// is itself the key, as in {"path": ..., "scale": [[...], [...]]}.
Json Effect(const std::string& path, const char* kind, Vec3 at_zero, Vec3 at_one) {
  return {{"path", path}, {kind, Json::array({Triple(at_zero), Triple(at_one)})}};
}

// A factor from 1 - spread at 0 to 1 + spread at 1 on the axes given (1 on
// the others), so that the default 0.5 leaves the part as it is.
Json Spread(const std::string& path, const char* kind, Vec3 axes, float spread) {
  // For the x axis and 0.2 this gives (0.8, 1, 1) and (1.2, 1, 1), whose midpoint is (1, 1, 1).
  return Effect(path, kind, Vec3(1) - axes * spread, Vec3(1) + axes * spread);
}

// What the editor may change on a race: five shape values on the joints'
// places and the parts' scales (never what the clips move: joint turns and
// the place of "Hips"), and a colour slot per material with a palette.
std::string RaceEditingNote(const RaceStyle& s) {
  const float H = s.height;
  const Vec3 x(1, 0, 0), y(0, 1, 0), xyz(1), xz(1, 0, 1);
  auto shape = [](const char* name, const char* label, Json effects) {
    return Json{
        {"name", name}, {"label", label}, {"default", 0.5}, {"effects", std::move(effects)}};
  };
  const std::string chest = JointPath("Chest"), spine = JointPath("Spine"),
                    hips = JointPath("Hips");
  Json shoulders = Json::array({Spread(JointPath("ShoulderL"), "position", x, 0.2f),
                                Spread(JointPath("ShoulderR"), "position", x, 0.2f),
                                Spread(chest + "/Torso", "scale", x, 0.12f)});
  // BuildRaceBody makes this part for people only, and the skirt below only when the style has
  // one, so the note has to branch on the same flags.
  if (!s.robot) shoulders.push_back(Spread(chest + "/Shoulders", "scale", x, 0.2f));
  Json waist = Json::array(
      {Spread(spine + "/Belly", "scale", xz, 0.2f), Spread(hips + "/Pelvis", "scale", xz, 0.12f)});
  if (s.skirt) waist.push_back(Spread(hips + "/Skirt", "scale", xz, 0.12f));
  // Longer legs lift the whole body by what they gain (hip to ankle is
  // 0.47 of the height), so the feet stay on the ground.
  const float spread = 0.15f;
  // At height 1.68 this is 0.15 × 0.47 × 1.68, about 0.118 down or up.
  Json legs = Json::array(
      {Effect("", "offset", Vec3(0, -spread * 0.47f * H, 0), Vec3(0, spread * 0.47f * H, 0))});
  for (const char* side : {"L", "R"}) {
    const std::string hip = JointPath(std::string("Hip") + side),
                      knee = JointPath(std::string("Knee") + side);
    for (const std::string& joint : {knee, JointPath(std::string("Ankle") + side)})
      legs.push_back(Spread(joint, "position", y, spread));
    // A limb part sits at minus its length and reaches up to the joint, so its place and its scale
    // need the same factor. At 1.15 a thigh of 0.235 starts at -0.270 and is 0.270 long, still
    // ending at the hip, with the knee moved to the same -0.270.
    legs.push_back(Spread(hip + "/Thigh" + side, "position", y, spread));
    legs.push_back(Spread(hip + "/Thigh" + side, "scale", y, spread));
    legs.push_back(Spread(knee + "/Shin" + side, "position", y, spread));
    legs.push_back(Spread(knee + "/Shin" + side, "scale", y, spread));
  }
  Json shapes = Json::array(
      {shape("height", "Height", Json::array({Spread("", "scale", xyz, 0.12f)})),
       shape("head", "Head size", Json::array({Spread(JointPath("Head"), "scale", xyz, 0.2f)})),
       shape("shoulders", "Shoulder width", shoulders), shape("waist", "Waist", waist),
       shape("legs", "Leg length", legs)});

  auto slot = [](const char* name, const char* label, Rgb value, std::vector<uint32_t> palette) {
    Json colours = Json::array({Colour(value)});
    // Unpacks 0xRRGGBB to shares of one: 0xf6d7c3 becomes about (0.965, 0.843, 0.765).
    for (uint32_t hex : palette)
      colours.push_back(Colour(
          {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f}));
    return Json{{"name", name}, {"label", label}, {"default", Colour(value)}, {"palette", colours}};
  };
  Json colours;
  // Both branches list the same five slot names, those set in MakeMaterials; only labels, palettes
  // and order differ.
  if (s.robot) {
    colours = Json::array(
        {slot("top", "Body plates", s.top,
              {0xd8dde6, 0x8f98a8, 0x3d4555, 0xe8b04a, 0xd0563d, 0x3e7cc9, 0x4fae7a}),
         slot("trousers", "Leg plates", s.trousers,
              {0xd8dde6, 0x6c7585, 0x2c323d, 0xe8b04a, 0x3e7cc9}),
         slot("skin", "Joints", s.skin, {0x2a2e35, 0x7b8290, 0xb08d57, 0x8a5a44}),
         slot("hair", "Visor", s.hair, {0x38e1ff, 0x59ff8f, 0xff5d73, 0xffc94d, 0xc07bff}),
         slot("shoes", "Boots", s.shoes, {0x1d2026, 0x5b6170, 0x7a4a2a, 0xb33a3a})});
  } else {
    colours = Json::array(
        {slot("skin", "Skin", s.skin, {0xf6d7c3, 0xe9b896, 0xc98d66, 0xa26a45, 0x7a4a2c, 0x4e2f1d}),
         slot("hair", "Hair", s.hair,
              {0x1c1410, 0x4a2c18, 0x8a5a2b, 0xc99a4f, 0xe6cf8f, 0xa33b22, 0x9aa0a8}),
         slot("top", "Top", s.top,
              {0xf2f2f2, 0x2b2d33, 0xc0392b, 0xe67e22, 0xf1c40f, 0x27ae60, 0x2e86c1, 0x8e44ad,
               0xe08bb5}),
         slot("trousers", "Trousers", s.trousers,
              {0x1f2a44, 0x3b5b8c, 0x2b2b2b, 0x6b5a45, 0xc8b79a, 0x556b2f, 0x7d2e3a}),
         slot("shoes", "Shoes", s.shoes, {0x151515, 0xf0f0f0, 0x6b4226, 0x1f3b73, 0xb03030})});
  }
  // ordered_json keeps the keys as inserted, so the same style gives the same text. dump throws on
  // a title that is not valid UTF-8.
  return Json{{"title", s.title}, {"shapes", shapes}, {"colours", colours}}.dump();
}

}  // namespace

std::vector<RaceStyle> SampleRaces() {
  RaceStyle robot;
  robot.name = "robot";
  robot.title = "Robot";
  robot.robot = true;
  robot.height = 1.55f;
  robot.build = 1.15f;
  robot.skin = {0.35f, 0.37f, 0.42f};   // joints
  robot.hair = {0.25f, 0.85f, 1.0f};    // visor
  robot.top = {0.78f, 0.8f, 0.84f};     // body plates
  robot.trousers = {0.62f, 0.65f, 0.7f};  // leg plates
  robot.shoes = {0.28f, 0.3f, 0.34f};   // boots

  RaceStyle female;
  female.name = "humanfemale";
  female.title = "Woman";
  female.height = 1.68f;
  female.build = 0.92f;
  female.skin = {0.92f, 0.74f, 0.62f};
  female.hair = {0.42f, 0.24f, 0.12f};
  female.top = {0.35f, 0.58f, 0.74f};
  female.trousers = {0.22f, 0.22f, 0.28f};
  female.shoes = {0.55f, 0.2f, 0.22f};
  female.long_hair = true;
  female.skirt = true;
  return {robot, female};
}

// Creates the joints first, then the note and the materials, then the parts, each placed in its
// joint's space as a share of the height. The caller owns the returned root.
std::unique_ptr<GameObject> BuildRaceBody(platform::Engine& e, const RaceStyle& s) {
  const float H = s.height, b = s.build;
  auto root = e.CreatePrototype(s.name);
  std::map<std::string, GameObject*> joints;
  for (const JointSpec& j : kJoints) {
    GameObject* parent = j.parent ? joints.at(j.parent) : root.get();
    GameObject* o = e.CreateObject(j.name, parent);
    // Only x takes the build, so a broad body is no taller. At height 1.68 and build 0.92 the left
    // shoulder is 0.105 × 1.68 × 0.92, about 0.162, out from the chest.
    o->transform().SetLocalPosition({j.at.x * H * b, j.at.y * H, j.at.z * H});
    joints[j.name] = o;
  }
  root->AddComponent<platform::ObjectNotes>()->notes[std::string(platform::RaceEditing::kNote)] =
      RaceEditingNote(s);
  Materials m = MakeMaterials(s);
  const bool r = s.robot;
  // Where sphere(1) is used, the part's scale holds the half-axes of an ellipsoid; boxes come in
  // their full size and keep scale 1.
  auto sphere = [](float radius) { return Sphere(radius, 24, 16); };

  // Trunk.
  Part(e, joints["Hips"], "Pelvis", r ? Box({0.2f * H * b, 0.09f * H, 0.12f * H}) : sphere(1), m.trousers,
       {0, r ? -0.04f * H : 0.0f, 0}, r ? Vec3(1) : Vec3(0.1f * H * b, 0.07f * H, 0.07f * H));
  Part(e, joints["Spine"], "Belly", r ? Box({0.15f * H * b, 0.13f * H, 0.11f * H}) : Cylinder(0.085f * H * b, 0.095f * H * b, 0.13f * H, 24),
       m.top, {0, -0.01f * H, 0}, r ? Vec3(1) : Vec3(1, 1, 0.72f));
  Part(e, joints["Chest"], "Torso", r ? Box({0.18f * H * b, 0.13f * H, 0.14f * H}) : Cylinder(0.095f * H * b, 0.105f * H * b, 0.1f * H, 24),
       m.top, {0, 0, 0}, r ? Vec3(1) : Vec3(1, 1, 0.68f));
  if (!r) Part(e, joints["Chest"], "Shoulders", sphere(1), m.top, {0, 0.095f * H, 0}, {0.125f * H * b, 0.035f * H, 0.065f * H});
  Part(e, joints["Neck"], "NeckPart", Cylinder(0.028f * H, 0.026f * H, 0.06f * H, 16), m.skin, {0, -0.01f * H, 0});
  if (r) {
    Part(e, joints["Head"], "HeadPart", Box({0.16f * H, 0.15f * H, 0.15f * H}), m.top, {0, 0, 0});
    Part(e, joints["Head"], "Visor", sphere(1), m.face, {0, 0.08f * H, 0.05f * H}, {0.075f * H, 0.04f * H, 0.035f * H});
    Part(e, joints["Head"], "Antenna", Cylinder(0.006f * H, 0.004f * H, 0.07f * H, 8), m.skin, {0.05f * H, 0.15f * H, 0});
  } else {
    Part(e, joints["Head"], "HeadPart", sphere(1), m.face, {0, 0.065f * H, 0.005f * H}, {0.058f * H, 0.07f * H, 0.064f * H});
    // The hair sits higher and further back than the face: it tops out at 0.147 H against 0.135 H,
    // but in front reaches 0.056 H against 0.069 H, so the face stays clear.
    Part(e, joints["Head"], "HairCap", sphere(1), m.hair, {0, 0.085f * H, -0.008f * H}, {0.062f * H, 0.062f * H, 0.064f * H});
    if (s.long_hair)
      Part(e, joints["Head"], "HairBack", sphere(1), m.hair, {0, 0.02f * H, -0.04f * H}, {0.058f * H, 0.1f * H, 0.035f * H});
  }
  if (s.skirt)
    Part(e, joints["Hips"], "Skirt", Cylinder(0.15f * H * b, 0.1f * H * b, 0.17f * H, 28), m.top, {0, -0.16f * H, 0},
         {1, 1, 0.8f});

  // Limbs: upper part from the joint to the next one, a ball over the bend.
  for (const char* side : {"L", "R"}) {
    auto j = [&](const char* n) { return joints[std::string(n) + side]; };
    auto name = [&](const char* n) { return (std::string(n) + side); };
    // These repeat the drops in kJoints; if they differ, a limb stops short of the next joint or
    // runs past it.
    const float arm = 0.17f * H, fore = 0.15f * H, thigh = 0.235f * H, shin = 0.235f * H;
    Part(e, j("Shoulder"), name("UpperArm").c_str(), Limb(arm, 0.034f * H, 0.028f * H, r), m.top, {0, r ? -arm : -arm, 0});
    // Slightly wider than the arm's 0.034 H, so it covers the end of the limb when the joint
    // turns.
    Part(e, j("Shoulder"), name("ShoulderBall").c_str(), sphere(0.036f * H), r ? m.skin : m.top, {0, 0, 0});
    Part(e, j("Elbow"), name("Forearm").c_str(), Limb(fore, 0.027f * H, 0.022f * H, r), s.skirt ? m.skin : (r ? m.top : m.skin),
         {0, -fore, 0});
    Part(e, j("Elbow"), name("ElbowBall").c_str(), sphere(0.028f * H), r ? m.skin : (s.skirt ? m.skin : m.skin), {0, 0, 0});
    Part(e, j("Hand"), name("HandPart").c_str(), r ? Box({0.05f * H, 0.07f * H, 0.03f * H}) : sphere(1), m.skin,
         {0, -0.04f * H, 0}, r ? Vec3(1) : Vec3(0.024f * H, 0.045f * H, 0.014f * H));
    Part(e, j("Hip"), name("Thigh").c_str(), Limb(thigh, 0.052f * H * b, 0.038f * H, r), m.trousers, {0, -thigh, 0});
    Part(e, j("Knee"), name("Shin").c_str(), Limb(shin, 0.037f * H, 0.026f * H, r), m.trousers, {0, -shin, 0});
    Part(e, j("Knee"), name("KneeBall").c_str(), sphere(0.038f * H), r ? m.skin : m.trousers, {0, 0, 0});
    // The ankle is 0.035 H up, so a person's sole comes to 0.035 - 0.012 - 0.022 = 0.001 H, just
    // on the ground.
    Part(e, j("Ankle"), name("Foot").c_str(), r ? Box({0.07f * H, 0.045f * H, 0.15f * H}) : sphere(1), m.shoes,
         {0, r ? -0.03f * H : -0.012f * H, 0.03f * H}, r ? Vec3(1) : Vec3(0.03f * H, 0.022f * H, 0.07f * H));
  }
  return root;
}

namespace {

// Key frames of joint turns in degrees, written as (about Z, about X,
// about Y): a limb hanging down swings out sideways about Z (+Z lifts the
// left arm, on +X, away from the body), forwards and back about X (+X
// moves it back, bends a knee), and a head turns about Y.
void Turn(AnimationClip& clip, const std::string& joint, std::initializer_list<std::pair<float, Vec3>> keys) {
  platform::TransformTrack& t = clip.Track(joint);
  // Reorders (z, x, y) to the x, y, z that Euler takes: a key of {5, -20, 0} becomes Euler({-20,
  // 0, 5}).
  for (const auto& [time, zxy] : keys) t.rotation.Add(time, platform::math::Euler({zxy.y, zxy.z, zxy.x}));
}

// Keys are whole local positions and not offsets from rest, so callers add the rest place
// themselves.
void Move(AnimationClip& clip, const std::string& joint, std::initializer_list<std::pair<float, Vec3>> keys) {
  platform::TransformTrack& t = clip.Track(joint);
  for (const auto& [time, at] : keys) t.position.Add(time, at);
}

std::string PathOf(const std::string& joint) { return JointPath(joint); }

}  // namespace

// Sets each clip's keys by hand. The looping ones (Idle, Walk, Dance) end at their full length on
// the key they start with, or the loop would jump; Jump also returns to its first pose, while Die
// ends lying.
std::vector<AnimationClip> BuildRaceClips(const RaceStyle& s) {
  const float H = s.height;
  // Repeats the Hips row of kJoints; a change there has to be made here too, or each clip would
  // shift the body.
  const Vec3 hips(0, 0.53f * H, 0);
  // A robot moves a little stiffer.
  const float k = s.robot ? 0.8f : 1.0f;
  auto clip = [&](const char* name, bool loop, float length) {
    AnimationClip c;
    c.name = name;
    c.loop = loop;
    c.root = s.name;
    c.set_length(length);
    return c;
  };
  auto P = [](const char* joint) { return PathOf(joint); };
  std::vector<AnimationClip> clips;

  AnimationClip idle = clip("Idle", true, 2.4f);
  Move(idle, P("Hips"), {{0, hips}, {1.2f, hips + Vec3(0, -0.004f * H, 0)}, {2.4f, hips}});
  Turn(idle, P("Chest"), {{0, {0, 0, 0}}, {1.2f, {0, -2.5f, 0}}, {2.4f, {0, 0, 0}}});
  Turn(idle, P("Head"), {{0, {0, 0, 0}}, {0.6f, {0, 2, 7}}, {1.2f, {0, 0, 0}}, {1.8f, {0, 2, -7}}, {2.4f, {0, 0, 0}}});
  Turn(idle, P("ShoulderL"), {{0, {5, 0, 0}}, {1.2f, {7, 2, 0}}, {2.4f, {5, 0, 0}}});
  // The right side mirrors the left by the sign of the Z turn, while X keeps its sign, as forwards
  // is the same for both arms.
  Turn(idle, P("ShoulderR"), {{0, {-5, 0, 0}}, {1.2f, {-7, 2, 0}}, {2.4f, {-5, 0, 0}}});
  for (const char* j : {"ElbowL", "ElbowR"}) Turn(idle, P(j), {{0, {0, -8, 0}}, {2.4f, {0, -8, 0}}});
  for (const char* j : {"HipL", "HipR", "KneeL", "KneeR", "Spine"}) Turn(idle, P(j), {{0, {0, 0, 0}}, {2.4f, {0, 0, 0}}});
  clips.push_back(idle);

  AnimationClip walk = clip("Walk", true, 1.0f);
  const float stride = 26 * k, swing = 22 * k;
  // Lowest at 0, 0.5 and 1, when the legs are furthest apart, and highest as they pass each other.
  Move(walk, P("Hips"), {{0, hips}, {0.25f, hips + Vec3(0, 0.015f * H, 0)}, {0.5f, hips},
                         {0.75f, hips + Vec3(0, 0.015f * H, 0)}, {1.0f, hips}});
  // Negative X is forwards: the left leg is in front at 0 and behind at 0.5, and the right one
  // runs half a cycle off.
  Turn(walk, P("HipL"), {{0, {0, -stride, 0}}, {0.5f, {0, stride, 0}}, {1.0f, {0, -stride, 0}}});
  Turn(walk, P("HipR"), {{0, {0, stride, 0}}, {0.5f, {0, -stride, 0}}, {1.0f, {0, stride, 0}}});
  // The knee bends to 45 at 0.75, while its leg swings forwards from behind, and stays nearly
  // straight as the leg goes back. The right knee has the same keys half a cycle later.
  Turn(walk, P("KneeL"), {{0, {0, 5, 0}}, {0.25f, {0, 8, 0}}, {0.5f, {0, 10, 0}}, {0.75f, {0, 45, 0}}, {1.0f, {0, 5, 0}}});
  Turn(walk, P("KneeR"), {{0, {0, 10, 0}}, {0.25f, {0, 45, 0}}, {0.5f, {0, 5, 0}}, {0.75f, {0, 8, 0}}, {1.0f, {0, 10, 0}}});
  // Each arm goes with the opposite leg: the left one is back when the left leg is in front. The 5
  // about Z holds it off the body.
  Turn(walk, P("ShoulderL"), {{0, {5, swing, 0}}, {0.5f, {5, -swing, 0}}, {1.0f, {5, swing, 0}}});
  Turn(walk, P("ShoulderR"), {{0, {-5, -swing, 0}}, {0.5f, {-5, swing, 0}}, {1.0f, {-5, -swing, 0}}});
  for (const char* j : {"ElbowL", "ElbowR"}) Turn(walk, P(j), {{0, {0, -20, 0}}, {1.0f, {0, -20, 0}}});
  Turn(walk, P("Spine"), {{0, {0, 0, 5}}, {0.5f, {0, 0, -5}}, {1.0f, {0, 0, 5}}});
  Turn(walk, P("Chest"), {{0, {0, 3, 0}}, {1.0f, {0, 3, 0}}});
  Turn(walk, P("Head"), {{0, {0, -2, 0}}, {1.0f, {0, -2, 0}}});
  clips.push_back(walk);

  AnimationClip dance = clip("Dance", true, 1.6f);
  // Sways from side to side once per cycle and dips twice, at 0.4 and 1.2, the times at which the
  // knees bend to 30.
  Move(dance, P("Hips"), {{0, hips + Vec3(-0.03f * H, 0, 0)}, {0.4f, hips + Vec3(0, -0.03f * H, 0)},
                          {0.8f, hips + Vec3(0.03f * H, 0, 0)}, {1.2f, hips + Vec3(0, -0.03f * H, 0)},
                          {1.6f, hips + Vec3(-0.03f * H, 0, 0)}});
  Turn(dance, P("Hips"), {{0, {-8, 0, 0}}, {0.8f, {8, 0, 0}}, {1.6f, {-8, 0, 0}}});
  Turn(dance, P("Spine"), {{0, {6, 0, 0}}, {0.8f, {-6, 0, 0}}, {1.6f, {6, 0, 0}}});
  Turn(dance, P("ShoulderL"), {{0, {150 * k, 0, 0}}, {0.4f, {115 * k, 0, 0}}, {0.8f, {150 * k, 0, 0}},
                               {1.2f, {115 * k, 0, 0}}, {1.6f, {150 * k, 0, 0}}});
  Turn(dance, P("ShoulderR"), {{0, {-115 * k, 0, 0}}, {0.4f, {-150 * k, 0, 0}}, {0.8f, {-115 * k, 0, 0}},
                               {1.2f, {-150 * k, 0, 0}}, {1.6f, {-115 * k, 0, 0}}});
  for (const char* j : {"ElbowL", "ElbowR"})
    Turn(dance, P(j), {{0, {0, -35, 0}}, {0.4f, {0, -10, 0}}, {0.8f, {0, -35, 0}}, {1.2f, {0, -10, 0}}, {1.6f, {0, -35, 0}}});
  Turn(dance, P("KneeL"), {{0, {0, 5, 0}}, {0.4f, {0, 30, 0}}, {0.8f, {0, 5, 0}}, {1.2f, {0, 30, 0}}, {1.6f, {0, 5, 0}}});
  Turn(dance, P("KneeR"), {{0, {0, 5, 0}}, {0.4f, {0, 30, 0}}, {0.8f, {0, 5, 0}}, {1.2f, {0, 30, 0}}, {1.6f, {0, 5, 0}}});
  Turn(dance, P("HipL"), {{0, {0, 0, 0}}, {0.4f, {0, -15, 0}}, {0.8f, {0, 0, 0}}, {1.2f, {0, -15, 0}}, {1.6f, {0, 0, 0}}});
  Turn(dance, P("HipR"), {{0, {0, 0, 0}}, {0.4f, {0, -15, 0}}, {0.8f, {0, 0, 0}}, {1.2f, {0, -15, 0}}, {1.6f, {0, 0, 0}}});
  Turn(dance, P("Head"), {{0, {8, 0, 0}}, {0.8f, {-8, 0, 0}}, {1.6f, {8, 0, 0}}});
  clips.push_back(dance);

  AnimationClip jump = clip("Jump", false, 1.0f);
  // The drop has to fit the bend of the legs, or the feet do not stay on the ground. At 0.2, hips
  // at -45 and knees at 70 shorten the leg by 0.47 - 0.235 × (cos 45 + cos 25), about 0.09 H,
  // against 0.08 H here; at 0.82 it is about 0.065 H against 0.06 H.
  Move(jump, P("Hips"), {{0, hips}, {0.2f, hips + Vec3(0, -0.08f * H, 0)}, {0.45f, hips + Vec3(0, 0.22f * H, 0)},
                         {0.7f, hips + Vec3(0, 0.05f * H, 0)}, {0.82f, hips + Vec3(0, -0.06f * H, 0)}, {1.0f, hips}});
  Turn(jump, P("HipL"), {{0, {0, 0, 0}}, {0.2f, {0, -45, 0}}, {0.45f, {0, -5, 0}}, {0.7f, {0, -30, 0}}, {0.82f, {0, -35, 0}}, {1.0f, {0, 0, 0}}});
  Turn(jump, P("HipR"), {{0, {0, 0, 0}}, {0.2f, {0, -45, 0}}, {0.45f, {0, -5, 0}}, {0.7f, {0, -30, 0}}, {0.82f, {0, -35, 0}}, {1.0f, {0, 0, 0}}});
  Turn(jump, P("KneeL"), {{0, {0, 0, 0}}, {0.2f, {0, 70, 0}}, {0.45f, {0, 10, 0}}, {0.7f, {0, 45, 0}}, {0.82f, {0, 60, 0}}, {1.0f, {0, 0, 0}}});
  Turn(jump, P("KneeR"), {{0, {0, 0, 0}}, {0.2f, {0, 70, 0}}, {0.45f, {0, 10, 0}}, {0.7f, {0, 45, 0}}, {0.82f, {0, 60, 0}}, {1.0f, {0, 0, 0}}});
  Turn(jump, P("ShoulderL"), {{0, {5, 0, 0}}, {0.2f, {10, 35, 0}}, {0.45f, {160 * k, 0, 0}}, {0.82f, {20, 0, 0}}, {1.0f, {5, 0, 0}}});
  Turn(jump, P("ShoulderR"), {{0, {-5, 0, 0}}, {0.2f, {-10, 35, 0}}, {0.45f, {-160 * k, 0, 0}}, {0.82f, {-20, 0, 0}}, {1.0f, {-5, 0, 0}}});
  Turn(jump, P("Spine"), {{0, {0, 0, 0}}, {0.2f, {0, 20, 0}}, {0.45f, {0, -5, 0}}, {0.82f, {0, 15, 0}}, {1.0f, {0, 0, 0}}});
  clips.push_back(jump);

  AnimationClip die = clip("Die", false, 1.6f);
  // A full position, not an offset from `hips`: 0.07 H is half the depth of a person's pelvis,
  // which brings the back down to the ground.
  const Vec3 lying(0, 0.07f * H, -0.05f * H);
  Move(die, P("Hips"), {{0, hips}, {0.35f, hips + Vec3(0, -0.03f * H, 0.03f * H)}, {1.1f, lying + Vec3(0, 0.02f * H, 0)},
                        {1.25f, lying + Vec3(0, 0.03f * H, 0)}, {1.6f, lying}});
  // Leans 12 forwards, then falls over backwards to -86; the small return to -82 at 1.25, with the
  // hips 0.01 H higher, makes a bounce.
  Turn(die, P("Hips"), {{0, {0, 0, 0}}, {0.35f, {0, 12, 0}}, {1.1f, {0, -86, 0}}, {1.25f, {0, -82, 0}}, {1.6f, {0, -88, 0}}});
  Turn(die, P("Spine"), {{0, {0, 0, 0}}, {0.35f, {0, 15, 0}}, {1.1f, {0, 0, 0}}, {1.6f, {0, 0, 0}}});
  Turn(die, P("Head"), {{0, {0, 0, 0}}, {0.35f, {0, 20, 0}}, {1.1f, {0, -10, 15}}, {1.6f, {0, -5, 25}}});
  Turn(die, P("ShoulderL"), {{0, {5, 0, 0}}, {0.35f, {40, -20, 0}}, {1.1f, {75, -10, 0}}, {1.6f, {80, 0, 0}}});
  Turn(die, P("ShoulderR"), {{0, {-5, 0, 0}}, {0.35f, {-40, -20, 0}}, {1.1f, {-75, -10, 0}}, {1.6f, {-80, 0, 0}}});
  Turn(die, P("KneeL"), {{0, {0, 0, 0}}, {0.35f, {0, 30, 0}}, {1.1f, {0, 15, 0}}, {1.6f, {0, 10, 0}}});
  Turn(die, P("KneeR"), {{0, {0, 0, 0}}, {0.35f, {0, 20, 0}}, {1.1f, {0, 25, 0}}, {1.6f, {0, 20, 0}}});
  Turn(die, P("HipL"), {{0, {0, 0, 0}}, {0.35f, {0, -20, 0}}, {1.6f, {0, -5, 0}}});
  Turn(die, P("HipR"), {{0, {0, 0, 0}}, {0.35f, {0, -10, 0}}, {1.6f, {0, -15, 0}}});
  clips.push_back(die);
  return clips;
}

platform::Bytes BuildRacePackage(platform::Engine& engine, const RaceStyle& style, std::string& error) {
  auto body = BuildRaceBody(engine, style);
  std::vector<AnimationClip> clips = BuildRaceClips(style);
  std::vector<const AnimationClip*> pointers;
  // The pointers go into `clips`, which must not grow or go away before Save returns.
  for (const AnimationClip& c : clips) pointers.push_back(&c);
  return platform::AssetPackage::Save({body.get()}, error, pointers);
}

}  // namespace content

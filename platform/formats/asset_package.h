// AssetPackage: the packaged-asset archive, a binary glTF 2.0 file (.glb)
// whose scene's root nodes are named template objects (an environment holds
// one named "Model"). Packages this app writes keep the engine's
// coordinates; any other glTF file is converted from glTF's (see GltfAxes).
//
// Read: node trees (translation, rotation and scale, or a matrix), unnamed
// nodes under stable names ("node<index>"), triangle meshes with normals, one
// UV set and skins (joints, weights, inverse bind matrices), materials (see
// docs/asset-packages.md for what of them is drawn), pictures (decoded once
// each), animations of translation, rotation and scale, and terrains (a node
// extra). A package that requires an extension this app does not read, or is
// not glTF 2.0, is refused with that reason. A package never reads files
// outside itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/formats/gltf_accessors.h"

namespace tinygltf {
class Model;
}

namespace platform {

class AnimationClip;
class EngineCore;
class GameObject;
class Logger;
class Mesh;
class Material;
class Template;
class Texture2D;

class AssetPackage {
 public:
  ~AssetPackage();

  // Reads a package; null with `error` set when it is not a valid one.
  static std::shared_ptr<AssetPackage> Parse(const Bytes& bytes, std::string& error);
  // Writes the trees under `roots` (each root becomes a named object), with
  // `clips` as glTF animations of the root each clip names. Skinned meshes
  // keep their skins when their joints are in the written trees.
  static Bytes Save(const std::vector<const GameObject*>& roots, std::string& error,
                    const std::vector<const AnimationClip*>& clips = {});

  // The scene's root objects; an unnamed one by its stable name.
  std::vector<std::string> ObjectNames() const;
  // A template of the named object, or null (with `error`) when the package
  // has no such object or its data is damaged. What it could build but not
  // quite as the file meant (a matrix with shear, an unreadable picture, a
  // joint outside the object) is logged as a warning.
  std::shared_ptr<Template> LoadObject(EngineCore& engine, const std::string& name,
                                       std::string& error) const;
  // The package's animations, each naming the object it moves in `root` (an
  // animation that moves several root objects gives one clip per root, all
  // of its name; an unnamed one is called "animation<index>"); empty (with
  // `error`) when one of them is damaged.
  std::vector<std::shared_ptr<AnimationClip>> Animations(std::string& error) const;

 private:
  struct Build;

  AssetPackage();
  int DefaultScene() const;
  std::shared_ptr<Mesh> MeshAt(int index, std::string& error) const;
  std::shared_ptr<Material> MaterialAt(int index, Logger& log) const;
  std::shared_ptr<Texture2D> ImageAt(int index, Logger& log) const;
  bool BuildNode(Build& build, int node, GameObject& into, int depth, std::string& error) const;
  bool BindSkins(Build& build, std::string& error) const;
  void SetTransform(Build& build, int node, GameObject& into) const;

  std::unique_ptr<tinygltf::Model> model_;
  GltfAxes axes_;
  // Said after an error: the extensions the file uses that this app does not
  // read, which may be why its data looks damaged.
  std::string unread_extensions_;
  std::vector<int> parents_;        // each node's parent, or -1
  std::vector<std::string> names_;  // each node's name, unnamed ones given one
  mutable std::map<int, std::shared_ptr<Mesh>> meshes_;
  mutable std::map<int, std::shared_ptr<Material>> materials_;
  mutable std::map<int, std::shared_ptr<Texture2D>> images_;  // null: unreadable
};

}  // namespace platform

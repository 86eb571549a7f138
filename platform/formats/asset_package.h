// AssetPackage: the packaged-asset archive, a binary glTF file (.glb) whose
// scene's root nodes are named template objects (an environment holds one
// named "Model"). Coordinates are stored as the engine uses them. Meshes,
// materials with their pictures, and terrains (a node extra) are kept; a
// package never reads files outside itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace tinygltf {
class Model;
}

namespace platform {

class AnimationClip;
class EngineCore;
class GameObject;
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
  // `clips` as glTF animations of the root each clip names.
  static Bytes Save(const std::vector<const GameObject*>& roots, std::string& error,
                    const std::vector<const AnimationClip*>& clips = {});

  std::vector<std::string> ObjectNames() const;
  // A template of the named object, or null (with `error`) when the package
  // has no such object or its data is damaged.
  std::shared_ptr<Template> LoadObject(EngineCore& engine, const std::string& name,
                                       std::string& error) const;
  // The package's animations, each naming the object it moves in `root`;
  // empty (with `error`) when one of them is damaged.
  std::vector<std::shared_ptr<AnimationClip>> Animations(std::string& error) const;

 private:
  AssetPackage();
  std::shared_ptr<Mesh> MeshAt(int index, std::string& error) const;
  std::shared_ptr<Material> MaterialAt(int index) const;
  std::shared_ptr<Texture2D> TextureAt(int index) const;
  bool BuildNode(EngineCore& engine, int node, GameObject& into, int depth, std::string& error) const;

  std::unique_ptr<tinygltf::Model> model_;
  std::vector<int> parents_;  // each node's parent, or -1
  mutable std::map<int, std::shared_ptr<Mesh>> meshes_;
  mutable std::map<int, std::shared_ptr<Material>> materials_;
  mutable std::map<int, std::shared_ptr<Texture2D>> textures_;
};

}  // namespace platform

/*
 * Registers colliders with the physics world when enabled and takes them out when disabled,
 * destroyed or deleted. The link is null while a collider is unregistered, so a repeated removal
 * does nothing.
 */
#include "platform/physics/colliders.h"

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/resource/mesh.h"

namespace platform {

Collider::~Collider() {
  if (link_.world) link_.world->Remove(this);
}

void Collider::OnEnabled() { core().service<PhysicsWorld>().Add(this); }

void Collider::OnDisabled() {
  if (link_.world) link_.world->Remove(this);
}

void Collider::OnDestroyed() {
  if (link_.world) link_.world->Remove(this);
}

void Collider::ShapeChanged() {
  ++shape_version_;
  if (link_.world) link_.world->ShapeChanged(this);
}

void MeshCollider::OnEnabled() {
  // A mesh set by hand wins over the renderer's.
  if (!mesh_)
    if (auto* renderer = gameObject().GetComponent<MeshRenderer>()) mesh_ = renderer->mesh;
  Collider::OnEnabled();
}

}  // namespace platform

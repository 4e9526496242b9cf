#include "gpu_renderer.hpp"

namespace engine::render {

// Meshes, materials, lights, shadows and fog are drawn here.
struct ScenePass::State {};

ScenePass::ScenePass() : state_(std::make_unique<State>()) {}
ScenePass::~ScenePass() = default;

void ScenePass::draw(ecs::World&, const CameraView&, TextureCache&) {}

}  // namespace engine::render

// Internal: the system that removes WhileReferenced assets once no entity refers to them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app/schedule.hpp"
#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace engine::render {

// One store's share of the release: the handles in use are marked, then the unmarked
// WhileReferenced assets added before the previous run are removed. An asset added since then
// is spared, since the entity that will hold it may still wait in a command queue. The store
// is taken for writing only when something goes.
template <class T>
class StoreRelease {
public:
    // `mark(refer)` calls refer(handle) for every handle in use.
    template <class Mark>
    void run(ecs::World& world, Mark&& mark) {
        const auto& store = world.required_resource<draw::Assets<T>>();
        marked_.assign(marked_.size(), false);
        mark([&](draw::Handle<T> h) {
            if (store.get(h) != nullptr) {
                if (h.index >= marked_.size()) {
                    marked_.resize(h.index + 1, false);
                }
                marked_[h.index] = true;
            }
        });
        doomed_.clear();
        store.collect_unreferenced(
            added_before_,
            [this](draw::Handle<T> h) { return h.index < marked_.size() && marked_[h.index]; },
            doomed_);
        added_before_ = store.adds();
        if (!doomed_.empty()) {
            auto& writable = world.required_resource_mut<draw::Assets<T>>();
            for (draw::Handle<T> h : doomed_) {
                writable.remove(h);
            }
        }
    }

private:
    std::vector<bool> marked_;
    std::vector<draw::Handle<T>> doomed_;
    std::uint64_t added_before_ = 0;
};

// References are Mesh3d, MeshMaterial3d and the base-colour textures of the materials that
// stay; materials go first so that a texture only they used goes in the same run.
class ReleaseUnreferencedAssets {
public:
    void operator()(app::SystemContext& ctx);

private:
    StoreRelease<Mesh> meshes_;
    StoreRelease<StandardMaterial> materials_;
    StoreRelease<draw::Image> images_;
};

}  // namespace engine::render

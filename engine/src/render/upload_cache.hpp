// Internal: the GPU copies of one asset store's assets, by handle. A copy is made on first use,
// made again when the asset's version changes, and freed once the asset has left its store.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/draw/assets.hpp"

namespace engine::render {

// Gpu is a default-constructible owner of GPU objects (empty when default-constructed).
template <class T, class Gpu>
class UploadCache {
public:
    // The copy of the asset, made through `upload(Gpu&, const T&)` when there is none for this
    // version yet; nullptr when the handle is dead or upload returned false (an asset that
    // cannot be drawn). A slot that holds a new asset starts again from an empty Gpu.
    template <class Upload>
    const Gpu* get(const draw::Assets<T>& store, draw::Handle<T> handle, Upload&& upload) {
        const T* asset = store.get(handle);
        if (asset == nullptr) {
            return nullptr;
        }
        const std::uint64_t version = store.version(handle);
        auto [it, fresh] = entries_.try_emplace(handle.index);
        Entry& entry = it->second;
        if (fresh || entry.generation != handle.generation || entry.version != version) {
            if (entry.generation != handle.generation) {
                entry.gpu = Gpu{};
            }
            entry.generation = handle.generation;
            entry.version = version;
            entry.ready = upload(entry.gpu, *asset);
        }
        return entry.ready ? &entry.gpu : nullptr;
    }

    // Frees the copies of assets that left the store; costs nothing while it removed none.
    void sweep(const draw::Assets<T>& store) {
        if (store.removals() == swept_removals_) {
            return;
        }
        swept_removals_ = store.removals();
        std::erase_if(entries_, [&store](const auto& entry) {
            return store.get(draw::Handle<T>{entry.first, entry.second.generation}) == nullptr;
        });
    }

    void clear() { entries_.clear(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t generation = 0;
        std::uint64_t version = 0;
        bool ready = false;
        Gpu gpu;
    };
    std::unordered_map<std::uint32_t, Entry> entries_;
    std::uint64_t swept_removals_ = 0;
};

}  // namespace engine::render

// CPU-side asset stores addressed by typed, versioned handles. A store is a resource
// (Assets<Mesh>, Assets<Image>, Assets<StandardMaterial>); the renderer uploads what it draws
// and re-uploads an asset whenever its version changes.
//
// An asset is either owned by whoever added it, who removes it (or keeps it for good), or
// added to live while referenced: RenderPlugin then removes it once no entity refers to it, so
// scenes built again and again leave nothing behind.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine::draw {

template <class T>
struct Handle {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;
    [[nodiscard]] bool is_null() const { return index == UINT32_MAX; }
    friend bool operator==(const Handle&, const Handle&) = default;
};

enum class AssetLifetime : std::uint8_t {
    Owned,            // stays until the caller removes it
    WhileReferenced,  // removed by RenderPlugin once no entity refers to it
};

template <class T>
class Assets {
public:
    Handle<T> add(T asset, AssetLifetime lifetime = AssetLifetime::Owned) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
            ++slots_[index].version;
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        slot.value = std::move(asset);
        slot.alive = true;
        slot.lifetime = lifetime;
        slot.number = adds_++;
        return Handle<T>{index, slot.generation};
    }
    [[nodiscard]] const T* get(Handle<T> h) const {
        return valid(h) ? &slots_[h.index].value : nullptr;
    }
    // Mutable access bumps the asset's version so the renderer uploads it again.
    T* get_mut(Handle<T> h) {
        if (!valid(h)) {
            return nullptr;
        }
        ++slots_[h.index].version;
        return &slots_[h.index].value;
    }
    void remove(Handle<T> h) {
        if (!valid(h)) {
            return;
        }
        slots_[h.index].alive = false;
        slots_[h.index].value = T{};
        ++slots_[h.index].generation;
        free_.push_back(h.index);
        ++removals_;
    }
    [[nodiscard]] std::uint64_t version(Handle<T> h) const {
        return valid(h) ? slots_[h.index].version : 0;
    }
    [[nodiscard]] std::size_t size() const { return slots_.size() - free_.size(); }
    // Removals over the store's life: a cache of uploaded copies need only look for assets
    // that left when this has moved.
    [[nodiscard]] std::uint64_t removals() const { return removals_; }
    // Adds over the store's life; each asset is numbered with the count before its add.
    [[nodiscard]] std::uint64_t adds() const { return adds_; }

    // Calls f(handle, asset) for every asset in the store.
    template <class F>
    void for_each(F&& f) const {
        for (std::uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].alive) {
                f(Handle<T>{i, slots_[i].generation}, slots_[i].value);
            }
        }
    }

    // Appends to `out` every WhileReferenced asset numbered below `added_before` (an earlier
    // adds() value) for which `referenced(handle)` is false.
    template <class Referenced>
    void collect_unreferenced(std::uint64_t added_before, Referenced&& referenced,
                              std::vector<Handle<T>>& out) const {
        for (std::uint32_t i = 0; i < slots_.size(); ++i) {
            const Slot& slot = slots_[i];
            if (slot.alive && slot.lifetime == AssetLifetime::WhileReferenced &&
                slot.number < added_before) {
                const Handle<T> handle{i, slot.generation};
                if (!referenced(handle)) {
                    out.push_back(handle);
                }
            }
        }
    }

private:
    struct Slot {
        T value;
        std::uint32_t generation = 0;
        std::uint64_t version = 1;
        std::uint64_t number = 0;  // adds() when it was added
        bool alive = false;
        AssetLifetime lifetime = AssetLifetime::Owned;
    };
    [[nodiscard]] bool valid(Handle<T> h) const {
        return h.index < slots_.size() && slots_[h.index].alive &&
               slots_[h.index].generation == h.generation;
    }
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::uint64_t removals_ = 0;
    std::uint64_t adds_ = 0;
};

}  // namespace engine::draw

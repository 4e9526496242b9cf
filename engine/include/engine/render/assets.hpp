// CPU-side asset stores addressed by typed, versioned handles. A store is a resource
// (Assets<Mesh>, Assets<Image>, Assets<StandardMaterial>); the renderer uploads what it draws
// and re-uploads an asset whenever its version changes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine::render {

template <class T>
struct Handle {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;
    [[nodiscard]] bool is_null() const { return index == UINT32_MAX; }
    friend bool operator==(const Handle&, const Handle&) = default;
};

template <class T>
class Assets {
public:
    Handle<T> add(T asset) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
            slots_[index].value = std::move(asset);
            slots_[index].alive = true;
            ++slots_[index].version;
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back(Slot{std::move(asset), 0, 1, true});
        }
        return Handle<T>{index, slots_[index].generation};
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

private:
    struct Slot {
        T value;
        std::uint32_t generation = 0;
        std::uint64_t version = 1;
        bool alive = false;
    };
    [[nodiscard]] bool valid(Handle<T> h) const {
        return h.index < slots_.size() && slots_[h.index].alive &&
               slots_[h.index].generation == h.generation;
    }
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::uint64_t removals_ = 0;
};

}  // namespace engine::render

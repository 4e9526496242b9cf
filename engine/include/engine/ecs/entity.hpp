// Entity handles: an index plus a generation, so a handle to a despawned entity is never
// mistaken for the entity that later reuses its index.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

namespace engine::ecs {

struct Entity {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;

    [[nodiscard]] constexpr bool is_null() const { return index == UINT32_MAX; }
    friend constexpr auto operator<=>(Entity, Entity) = default;
};

inline constexpr Entity null_entity{};

// A world tick: advances at every system run, condition evaluation and command application.
using Tick = std::uint64_t;

namespace detail {
std::size_t next_type_id();
}  // namespace detail

// Dense, process-wide ids for component, resource, message and event types.
template <class T>
std::size_t type_id() {
    static const std::size_t id = detail::next_type_id();
    return id;
}

namespace detail {
std::string demangled(const char* mangled);
}  // namespace detail

// The type's name as the compiler spells it ("engine::window::KeyPresses"), for messages that
// must say which type was missing.
template <class T>
std::string type_name() {
    return detail::demangled(typeid(T).name());
}

}  // namespace engine::ecs

template <>
struct std::hash<engine::ecs::Entity> {
    std::size_t operator()(engine::ecs::Entity e) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{e.generation} << 32) | e.index);
    }
};

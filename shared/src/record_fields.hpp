// Field access for plain aggregate records, in declaration order, so that one generic codec
// serves every record without a second, hand-kept list of its fields.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace harrowfen_shared::detail {

// Converts to any field type; used only in unevaluated initialisers to count fields.
struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, std::size_t... I>
constexpr bool initialisable_with(std::index_sequence<I...>) {
    return requires {
        T{(void(I), AnyField{})...};
    };
}

inline constexpr std::size_t max_record_fields = 10;

// The number of fields of an aggregate: the most initialisers it accepts. A nested record
// takes one initialiser, as AnyField converts to it whole.
template <class T, std::size_t N = max_record_fields>
constexpr std::size_t field_count() {
    if constexpr (N == 0) {
        return 0;
    } else if constexpr (initialisable_with<T>(std::make_index_sequence<N>{})) {
        static_assert(N < max_record_fields, "raise max_record_fields and extend tie_fields");
        return N;
    } else {
        return field_count<T, N - 1>();
    }
}

// A tuple of references to every field of `record`, in declaration order (const references
// for a const record). A wrong count cannot slip through: structured bindings need it exact.
template <class T>
constexpr auto tie_fields(T& record) {
    static_assert(std::is_aggregate_v<std::remove_cv_t<T>>);
    constexpr std::size_t n = field_count<std::remove_cv_t<T>>();
    if constexpr (n == 0) {
        return std::tie();
    } else if constexpr (n == 1) {
        auto& [a] = record;
        return std::tie(a);
    } else if constexpr (n == 2) {
        auto& [a, b] = record;
        return std::tie(a, b);
    } else if constexpr (n == 3) {
        auto& [a, b, c] = record;
        return std::tie(a, b, c);
    } else if constexpr (n == 4) {
        auto& [a, b, c, d] = record;
        return std::tie(a, b, c, d);
    } else if constexpr (n == 5) {
        auto& [a, b, c, d, e] = record;
        return std::tie(a, b, c, d, e);
    } else if constexpr (n == 6) {
        auto& [a, b, c, d, e, f] = record;
        return std::tie(a, b, c, d, e, f);
    } else if constexpr (n == 7) {
        auto& [a, b, c, d, e, f, g] = record;
        return std::tie(a, b, c, d, e, f, g);
    } else if constexpr (n == 8) {
        auto& [a, b, c, d, e, f, g, h] = record;
        return std::tie(a, b, c, d, e, f, g, h);
    } else {
        auto& [a, b, c, d, e, f, g, h, i] = record;
        return std::tie(a, b, c, d, e, f, g, h, i);
    }
}

// The field types of a record, as a tuple of references, without needing a value.
template <class T>
using FieldRefs = decltype(tie_fields(std::declval<T&>()));

}  // namespace harrowfen_shared::detail

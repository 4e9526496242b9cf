// Feeds arbitrary text to the tuning-file decoder. Besides the sanitizers' checks: a failure
// always has a message, and a document that decodes survives a second trip: written back with
// every value in its shortest form, it decodes to the same 63 values and passes the same checks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "movement/tuning_decode.hpp"
#include "movement/tuning_schema.hpp"

namespace {

using namespace harrowfen_client::movement;

std::string written_back(const MovementTuning& tuning) {
    std::string text;
    schema::for_each_table([&](const auto& table, std::size_t) {
        text += fmt::format("[{}]\n", table.name);
        for (const auto& field : table.fields) {
            text += fmt::format("{} = {}\n", field.key, tuning.*(table.record).*(field.member));
        }
    });
    return text;
}

bool same_values(const MovementTuning& a, const MovementTuning& b) {
    bool same = true;
    schema::for_each_table([&](const auto& table, std::size_t) {
        for (const auto& field : table.fields) {
            const float x = a.*(table.record).*(field.member);
            const float y = b.*(table.record).*(field.member);
            same = same && (x == y || (std::isnan(x) && std::isnan(y)));
        }
    });
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TuningResult decoded = parse_tuning_text(text);
    if (!decoded.ok()) {
        if (decoded.error().empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const auto problem = check_tuning(decoded.tuning());
    const TuningResult again = parse_tuning_text(written_back(decoded.tuning()));
    if (!again.ok() || !same_values(again.tuning(), decoded.tuning()) ||
        check_tuning(again.tuning()) != problem) {
        __builtin_trap();
    }
    return 0;
}

// Build step: decodes the tuning document that is about to be embedded as the built-in text, so
// that a document the client would refuse at start-up fails the build instead, with the
// decoder's own message. Usage: check_tuning_text <file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "movement/tuning_decode.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_tuning_text <tuning file>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    const auto decoded = harrowfen_client::movement::parse_tuning_text(text);
    if (!decoded.ok()) {
        std::fprintf(stderr, "the built-in client/movement.toml is invalid: %s\n",
                     decoded.error().c_str());
        return 1;
    }
    return 0;
}

// Compares two images of the same size pixel by pixel: prints the largest difference of any
// colour channel (0-255), how many pixels differ at all, and how many by more than one step,
// so a renderer change can show that its picture differs from the old one only by rounding.
//
//   image_difference BEFORE.png AFTER.png [MAP.png]
//
// MAP, when given, is written black where the two agree, grey where they differ by one step,
// white where they differ by more.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Pixels = std::unique_ptr<unsigned char, decltype(&stbi_image_free)>;

Pixels load(const char* path, int& width, int& height) {
    int channels = 0;
    Pixels pixels(stbi_load(path, &width, &height, &channels, 4), &stbi_image_free);
    if (!pixels) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, stbi_failure_reason());
        std::exit(1);
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s BEFORE AFTER [MAP]\n", argv[0]);
        return 2;
    }
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    const Pixels a = load(argv[1], w0, h0);
    const Pixels b = load(argv[2], w1, h1);
    if (w0 != w1 || h0 != h1) {
        std::fprintf(stderr, "the sizes differ: %dx%d and %dx%d\n", w0, h0, w1, h1);
        return 1;
    }
    int largest = 0;
    long differing = 0;
    long beyond_one = 0;
    int at_x = 0, at_y = 0;
    int left = w0, top = h0, right = -1, bottom = -1;  // of the pixels differing by more than 1
    const long count = static_cast<long>(w0) * h0;
    std::vector<unsigned char> map(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        int pixel = 0;
        for (int c = 0; c < 3; ++c) {
            pixel = std::max(pixel, std::abs(a.get()[i * 4 + c] - b.get()[i * 4 + c]));
        }
        map[static_cast<std::size_t>(i)] = pixel == 0 ? 0 : pixel == 1 ? 96 : 255;
        differing += pixel > 0 ? 1 : 0;
        if (pixel > 1) {
            ++beyond_one;
            const int x = static_cast<int>(i % w0);
            const int y = static_cast<int>(i / w0);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        if (pixel > largest) {
            largest = pixel;
            at_x = static_cast<int>(i % w0);
            at_y = static_cast<int>(i / w0);
        }
    }
    std::printf(
        "%dx%d: largest channel difference %d (at %d,%d); %ld pixels differ (%.3f%%), "
        "%ld by more than 1\n",
        w0, h0, largest, at_x, at_y, differing,
        100.0 * static_cast<double>(differing) / static_cast<double>(count), beyond_one);
    if (beyond_one > 0) {
        std::printf("those by more than 1 lie within x %d-%d, y %d-%d\n", left, right, top, bottom);
    }
    if (argc == 4 && stbi_write_png(argv[3], w0, h0, 1, map.data(), w0) == 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

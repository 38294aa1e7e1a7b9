// Usage: korvani_png_check FILE WIDTH HEIGHT
// Exits 0 when FILE is a PNG of that size whose pixels are not all (nearly) one colour.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    SDL_Surface* loaded = IMG_Load(argv[1]);
    if (!loaded) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!img) return 1;
    const int want_w = std::atoi(argv[2]);
    const int want_h = std::atoi(argv[3]);
    if (img->w != want_w || img->h != want_h) {
        std::fprintf(stderr, "size %dx%d, expected %dx%d\n", img->w, img->h, want_w, want_h);
        return 1;
    }
    // Blank means one colour with at most a little noise: count distinct colours (coarsely) and
    // the spread of brightness.
    std::set<unsigned> colours;
    double sum = 0, sum2 = 0;
    const auto* px = static_cast<const Uint8*>(img->pixels);
    for (int y = 0; y < img->h; ++y) {
        for (int x = 0; x < img->w; ++x) {
            const Uint8* p = px + y * img->pitch + x * 4;
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            const double lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
            sum += lum;
            sum2 += lum * lum;
        }
    }
    const double n = static_cast<double>(img->w) * img->h;
    const double spread = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
    SDL_FreeSurface(img);
    std::printf("%s: %dx%d, %zu colours, brightness spread %.1f\n", argv[1], want_w, want_h,
                colours.size(), spread);
    if (colours.size() < 16 || spread < 4.0) {
        std::fprintf(stderr, "the picture looks blank\n");
        return 1;
    }
    return 0;
}

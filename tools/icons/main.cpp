// Draws the app icon from its SVG at the sizes a desktop's icon theme wants,
// with the same rasteriser the app uses for its art.
// Usage: pimko_icons <icon.svg> <output folder> <name> <size>...
// writes <output folder>/<size>x<size>/apps/<name>.png for each size.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: pimko_icons <icon.svg> <output folder> <name> <size>...\n");
        return 2;
    }
    const fs::path svg = argv[1], out = argv[2];
    const std::string name = argv[3];
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "pimko_icons: '%s' is not a size from 8 to 1024\n", argv[i]);
            return 2;
        }
        SDL_RWops* rw = SDL_RWFromFile(svg.c_str(), "rb");
        SDL_Surface* drawn = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : nullptr;
        if (rw) SDL_RWclose(rw);
        if (!drawn) {
            std::fprintf(stderr, "pimko_icons: cannot draw %s: %s\n", svg.c_str(), SDL_GetError());
            return 1;
        }
        // The rasteriser may miss the size by a pixel: centre it on an exact square.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_SetSurfaceBlendMode(drawn, SDL_BLENDMODE_NONE);
        SDL_Rect dst{(size - drawn->w) / 2, (size - drawn->h) / 2, drawn->w, drawn->h};
        SDL_BlitSurface(drawn, nullptr, icon, &dst);
        fs::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code ec;
        fs::create_directories(dir, ec);
        fs::path file = dir / (name + ".png");
        if (IMG_SavePNG(icon, file.c_str()) != 0) {
            std::fprintf(stderr, "pimko_icons: cannot write %s: %s\n", file.c_str(), SDL_GetError());
            status = 1;
        }
        SDL_FreeSurface(icon);
        SDL_FreeSurface(drawn);
    }
    return status;
}

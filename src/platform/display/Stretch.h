#pragma once
// A picture scaled whole onto another, each pixel between its four nearest:
// the software renderer's linear scaling (SDL_SoftStretchLinear), pixel for
// pixel and bit for bit, in a fraction of its time. It weighs the two rows
// once per source column, not twice per pixel, by the loop the turning
// takes (turning::chosen()).
#include <SDL.h>

namespace platform {

// The whole of `from` onto the whole of `into`: one format of four bytes a
// pixel, each byte weighed alike. False, and SDL's error set, when they do
// not fit (formats apart, other sizes of pixel, sides over 65535).
bool stretch(SDL_Surface* from, SDL_Surface* into);

}  // namespace platform

#pragma once
// A picture scaled whole onto another, each pixel between its four nearest:
// the software renderer's linear scaling (SDL_SoftStretchLinear), pixel for
// pixel and bit for bit, in a fraction of its time. It weighs the two rows
// once per source column, not twice per pixel, by the loop the turning
// takes (turning::chosen()).
#include <SDL.h>

#include <memory>
#include <utility>

namespace platform {

// The whole of `from` onto the whole of `into`: one format of four bytes a
// pixel, each byte weighed alike. False, and SDL's error set, when they do
// not fit (formats apart, other sizes of pixel, sides over 65535).
bool stretch(SDL_Surface* from, SDL_Surface* into);

// The same scaling made a piece at a time: any columns of any row of the
// scaled picture, as stretch makes them, so that a picture drawn clipped is
// scaled only where it shows, and straight where it goes.
class Stretcher {
public:
    Stretcher();
    ~Stretcher();
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;
    // The source's pixels (four bytes each, each byte weighed alike; they
    // must stay until the last row is made) scaled onto dw x dh. False, and
    // SDL's error set, for sides stretch refuses.
    bool begin(const void* pixels, int pitch, int sw, int sh, int dw, int dh);
    // Columns x0 .. x0 + n - 1 of row y into out.
    void row(int y, int x0, int n, Uint32* out);
    // The source rows row y weighs (the same one twice at the edges).
    std::pair<int, int> sourceRows(int y) const;
    // The columns, first to past the last, whose pixels weigh any of source
    // columns first .. end - 1: outside them a row's pixels weigh none.
    std::pair<int, int> columnsReading(int first, int end) const;

private:
    struct Work;
    std::unique_ptr<Work> w_;
};

}  // namespace platform

/*
 * Stacks three frames of one symbol and shows one by visibility alone, so the flags themselves are
 * the state that current() reads back. A score fraction goes through faceFor(), and the flags are
 * written only when the face differs.
 */
#include "pimko/layout/ProgressWheelEmot.h"

#include "platform/display/Bitmap.h"

namespace pimko {

ProgressWheelEmot::ProgressWheelEmot() {
    name = "emot";
    mouseChildren = false;
    e1 = platform::Bitmap::fromSymbol("wheel_face", 1);
    e2 = platform::Bitmap::fromSymbol("wheel_face", 2);
    e3 = platform::Bitmap::fromSymbol("wheel_face", 3);
    e1->name = "e1";
    e2->name = "e2";
    e3->name = "e3";
    addChild(e1);
    addChild(e2);
    addChild(e3);
    reset();
    setCacheAsBitmap(true);
}

void ProgressWheelEmot::reset() {
    e1->setVisible(true);
    e2->setVisible(false);
    e3->setVisible(false);
}

// A number outside 1 to 3 hides all three faces, and current() then returns 0.
void ProgressWheelEmot::changeTo(unsigned n) {
    e1->setVisible(n == 1);
    e2->setVisible(n == 2);
    e3->setVisible(n == 3);
}

unsigned ProgressWheelEmot::faceFor(double fraction) {
    // Both limits are inclusive: 0.3 gives 1, 0.45 gives 2, 0.61 gives 3. A negative fraction also
    // gives 1.
    if (fraction <= 0.3) return 1;
    if (fraction <= 0.6) return 2;
    return 3;
}

void ProgressWheelEmot::change(double fraction) {
    const unsigned face = faceFor(fraction);
    if (face != current()) changeTo(face);
}

unsigned ProgressWheelEmot::current() const {
    if (e1->visible()) return 1;
    if (e2->visible()) return 2;
    if (e3->visible()) return 3;
    return 0;
}

}  // namespace pimko

#pragma once
#include <vector>

#include "platform/display/Geometry.h"

namespace platform {

class DisplayObject;
class Stage;

// Hit areas sized for fingers. A touch target (DisplayObject::touchTarget)
// whose drawing is smaller than the stage's minTargetSize on either axis
// takes presses on an area grown round its drawing to that size (moved in
// from the stage's edges), cut halfway between it and any neighbouring
// target so that no two areas overlap. Larger targets keep their drawing as
// their hit area. The drawing always wins: a press on the drawn shape of any
// object goes to that object, and a grown area takes a press only where
// nothing drawn above the target was hit.
struct TouchArea {
    DisplayObject* target = nullptr;
    Rect drawn;          // its drawing's box, in stage pixels
    Rect area;           // where a press lands on it
    bool grown = false;  // area reaches past the drawing
};

// The targets that take presses now (visible, enabled, not covered at the
// middle of their drawing by something drawn above them), in drawing order.
std::vector<TouchArea> touchAreas(Stage& stage);

// Where a press at (x, y) lands, given `drawn`, what the drawings alone
// answer there (the stage when nothing): `drawn` itself when it is a target
// or inside one, else the nearest target whose grown area holds the point
// and that is drawn above `drawn`, else `drawn`.
DisplayObject* touchTargetAt(Stage& stage, double x, double y, DisplayObject* drawn);

}  // namespace platform

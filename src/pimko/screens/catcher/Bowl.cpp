/*
 * Lays out three pictures on canvases of one size, scaling each and placing it against the table's
 * top before laid_out tells others of the new position. Of the three, only the bowl takes touches;
 * the cook adds a blink counted in frames.
 */
#include "pimko/screens/catcher/Bowl.h"

#include <iterator>

#include "pimko/Config.h"
#include "pimko/screens/catcher/Table.h"
#include "platform/display/Bitmap.h"

namespace pimko::catcher {

CookCanvas::CookCanvas(const std::string& symbol, std::weak_ptr<Table> table) : table_(std::move(table)) {
    art = platform::Bitmap::fromSymbol(symbol);
    addChild(art);
    mouseChildren = false;
    setCacheAsBitmap(true);
    options["align_exact_bottom"] = true;
    options["proportional_from_original"] = true;
    oversize = true;
    options["afterResize"] = [this] {
        // Scale comes first, since the height used for y depends on it.
        setScale(Config::SCALE_RATIO);
        if (auto t = table_.lock()) setY(t->topY() - height() + Config::BOWL_OFFSET * Config::SCALE_RATIO);
        if (laid_out) laid_out();
    };
}

namespace {
constexpr int BLINK_FRAMES = 5;
// Gaps between blinks, in frames: uneven, so it looks alive, and drawn from
// no random source, so the game's own draws stay as they are.
constexpr int BLINK_GAPS[] = {100, 145, 70, 125, 90};
}  // namespace

Cook::Cook(std::weak_ptr<Table> table) : CookCanvas("catcher_cook", std::move(table)) {
    name = "cook";
    mouseEnabled = false;
}

Cook::~Cook() { blinking(false); }

void Cook::blinking(bool on) {
    if (on && !frameListener_) {
        frames_ = 0;
        next_blink_ = BLINK_GAPS[0];
        frameListener_ = addEventListener(platform::events::ENTER_FRAME, [this](platform::Event&) { tick(); });
    } else if (!on && frameListener_) {
        removeEventListener(platform::events::ENTER_FRAME, frameListener_);
        frameListener_ = 0;
        // Opens the eyes in case blinking stops while they are shut.
        art->setFrame(1);
    }
}

// Eyes shut for a sixth of a second every two to five seconds.
void Cook::tick() {
    ++frames_;
    if (frames_ == next_blink_) art->setFrame(2);
    // With the first gap of 100, the eyes shut at tick 100 and open at 105; the count then
    // restarts with a gap of 145.
    if (frames_ == next_blink_ + BLINK_FRAMES) {
        art->setFrame(1);
        frames_ = 0;
        gap_ = (gap_ + 1) % static_cast<int>(std::size(BLINK_GAPS));
        next_blink_ = BLINK_GAPS[gap_];
    }
}

Bowl::Bowl(std::weak_ptr<Table> table) : CookCanvas("catcher_bowl", std::move(table)) {
    name = "bowl";
    buttonMode = true;
    touchTarget = true;
}

// Tested in unscaled local pixels, so the area follows the bowl's scale, and the canvas's empty
// corners count as hits.
bool Bowl::hitLocal(double lx, double ly, bool) const { return platform::Rect{0, 0, WIDTH, HEIGHT}.contains(lx, ly); }

BowlFront::BowlFront(std::weak_ptr<Table> table) : CookCanvas("catcher_bowl_front", std::move(table)) {
    name = "bowl_front";
    mouseEnabled = false;
}

}  // namespace pimko::catcher

/*
 * Builds the scenery behind the tower from pictures that place themselves again after a stage
 * resize. A piece shifts its art so that its own origin is the anchor point, and place then moves
 * that origin to the matching spot on the stage. The background works the same way from its
 * bottom-left corner, and Scrollpane stacks them all in one container that ignores the mouse.
 */
#include "pimko/screens/jumper/Scrollpane.h"

#include "pimko/Config.h"
#include "pimko/screens/jumper/PacedClip.h"
#include "platform/Context.h"

namespace pimko::jumper {

namespace {
// A still picture, or a clip at the pace given.
std::shared_ptr<platform::DisplayObject> picture(const std::string& symbol, int hold = 1, int first = 0) {
    auto& lib = platform::Context::current().symbols();
    // The hold and first values matter only for symbols with several frames; a single frame
    // becomes a plain bitmap.
    if (lib.frameCount(symbol) > 1) return std::make_shared<PacedClip>(symbol, hold, first);
    return platform::Bitmap::fromSymbol(symbol);
}
}  // namespace

SceneryPiece::SceneryPiece(std::shared_ptr<platform::DisplayObject> pic, const std::string& instance, Anchor anchor)
    : art(std::move(pic)), anchor_(anchor) {
    name = instance;
    mouseEnabled = false;
    mouseChildren = false;
    // Measured before placing, since the shift comes from the art's size: a 200 by 300 picture
    // goes to (-200, -300) for bottom_right and (0, -300) for bottom_left.
    const platform::Rect r = art->localBounds();
    // The picture hangs from its anchor.
    art->setPosition(anchor == Anchor::bottom_right ? -r.w : 0, anchor == Anchor::top_centre ? 0 : -r.h);
    addChild(art);
    setCacheAsBitmap(true);
    options["proportional_from_original"] = true;
    options["afterResize"] = [this] { place(); };
}

void SceneryPiece::place() {
    const double w = Config::REAL_STAGE_WIDTH, h = Config::REAL_STAGE_HEIGHT;
    switch (anchor_) {
        case Anchor::bottom_left: setPosition(0, h); break;
        case Anchor::bottom_right: setPosition(w, h); break;
        // This anchor leaves the art's left edge at the origin, so half the current width is taken
        // off: a piece 400 wide on a stage of 1000 lands at x 300.
        case Anchor::top_centre: setPosition(w / 2 - width() / 2, 0); break;
    }
}

TreesLeft::TreesLeft() : SceneryPiece(picture("jumper_trees_left"), "trees_left", Anchor::bottom_left) {
    oversize = true;
}

TreeRightSmall::TreeRightSmall()
    : SceneryPiece(picture("jumper_tree_right_small"), "tree_right_small", Anchor::bottom_right) {}

TreeRightLarge::TreeRightLarge()
    : SceneryPiece(picture("jumper_tree_right_large"), "tree_right_large", Anchor::bottom_right) {}

// Eyes open for two and a half seconds, then a quick blink.
Monkey::Monkey() : SceneryPiece(picture("jumper_monkey", 2, 75), "monkey", Anchor::bottom_right) { oversize = true; }

JumperClouds::JumperClouds() : SceneryPiece(picture("jumper_clouds"), "clouds", Anchor::top_centre) {
    options["align_center"] = true;
    options["align_top"] = true;
    oversize = true;
}

Background::Background() {
    name = "bg";
    mouseEnabled = false;
    mouseChildren = false;
    stop();
    sky = platform::Bitmap::fromSymbol("jumper_background");
    // The sky's bottom edge is y 0 in here, so heights are negative: in a sky 1000 tall the planet
    // sits at -1000 + 80 = -920.
    const platform::Rect r = sky->localBounds();
    // Stands on the bottom of the stage and reaches up from there.
    sky->setY(-r.h);
    addChild(sky);
    planet = std::make_shared<platform::Container>();
    planet->name = "planet";
    // A slow turn: two seconds round.
    auto flv = std::make_shared<PacedClip>("jumper_planet", 5);
    flv->name = "flv";
    planet->addChild(flv);
    // High in the sky, among the stars, a little right of the middle.
    planet->setPosition(r.w * 0.62, -r.h + r.h * 0.08);
    addChild(planet);
    options["proportional"] = true;
    oversize = true;
    // Moving the origin to the stage's bottom-left corner is enough, because the contents already
    // reach up from it.
    options["afterResize"] = [this] { setPosition(0, Config::REAL_STAGE_HEIGHT); };
}

Scrollpane::Scrollpane() {
    name = "scrollpane";
    mouseEnabled = false;
    mouseChildren = false;
    bg = std::make_shared<Background>();
    clouds = std::make_shared<JumperClouds>();
    trees_left = std::make_shared<TreesLeft>();
    tree_right_large = std::make_shared<TreeRightLarge>();
    tree_right_small = std::make_shared<TreeRightSmall>();
    monkey = std::make_shared<Monkey>();
    // Children added later are drawn in front, so this order puts the sky at the back and the
    // monkey before the trees.
    for (const platform::DisplayObjectPtr& piece : std::initializer_list<platform::DisplayObjectPtr>{
             bg, clouds, trees_left, tree_right_large, tree_right_small, monkey})
        addChild(piece);
}

}  // namespace pimko::jumper

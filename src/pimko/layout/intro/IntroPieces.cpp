/*
 * Builds the two kinds of credit piece: a logo that fades and a captioned strip that moves
 * vertically. Arriving on the stage makes a piece ask for a resize announcement, and its
 * afterResize option then puts it in its hidden starting state, alpha 0 or parked below the edge.
 * The slide methods tween from there and report back through a guarded callback.
 */
#include "pimko/Config.h"
#include "pimko/layout/intro/Link.h"
#include "pimko/layout/intro/Logo.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"

namespace pimko::intro {

using platform::Context;

namespace {
// Shared by both pieces so that a logo and its link, started together, also end together; the
// credits wait on the logo alone.
constexpr double SLIDE_TIME = 0.6;
const char* const SLIDE_EASE = "easeOutQuart";

// Every self-scaling piece lays itself out when one of the credits arrives.
void announceOnArrival(platform::DisplayObject& piece) {
    piece.addEventListener(platform::events::ADDED_TO_STAGE,
                           [](platform::Event&) { Context::current().stage().announceResize(); });
}

// Makes a tween callback that does nothing if the piece has been destroyed meanwhile or if no
// callback was given. The piece must already be owned by a shared_ptr when this is called.
std::function<void()> guarded(platform::DisplayObject& self, std::function<void()> callback) {
    std::weak_ptr<platform::DisplayObject> weak = self.weak_from_this();
    return [weak, callback] {
        if (weak.lock() && callback) callback();
    };
}

double visibleStageHeight() { return Context::current().stage().stageHeight(); }
}  // namespace

Logo::Logo(const std::string& symbol) {
    name = symbol;
    auto art = platform::Bitmap::fromSymbol(symbol);
    // The art is drawn round its centre; the piece's origin is its top left,
    // as centring on the stage expects.
    art->setPosition(-art->localBounds().x, -art->localBounds().y);
    addChild(art);
    options["proportional_from_original"] = true;
    options["align_center"] = true;
    oversize = true;
    remove_resize_handler = false;
    options["afterResize"] = [this] { setAlpha(0); };
    announceOnArrival(*this);
}

void Logo::slideIn(std::function<void()> callback) {
    platform::tweenTo(*this, {{"alpha", 1}}, SLIDE_TIME, SLIDE_EASE, guarded(*this, std::move(callback)));
}

void Logo::slideOut(std::function<void()> callback) {
    platform::tweenTo(*this, {{"alpha", 0}}, SLIDE_TIME, SLIDE_EASE, guarded(*this, std::move(callback)));
}

Link::Link(const std::string& symbol, const std::string& caption) {
    name = symbol;
    auto art = platform::Bitmap::fromSymbol(symbol);
    addChild(art);
    auto text = std::make_shared<platform::TextField>();
    text->name = "caption";
    text->mouseEnabled = false;
    text->setFormat("Comfortaa-Bold", 40, 0x5A3A1A, "center");
    platform::Rect r = art->localBounds();
    text->setBox(r.w, 0);
    text->setText(caption);
    // The band of the strip is centred 41 px down.
    text->setPosition(r.x, r.y + 41 - text->textHeight() / 2);
    addChild(text);
    options["proportional_from_original"] = true;
    options["align_middle"] = true;
    oversize = true;
    remove_resize_handler = false;
    // Worked out anew after a resize, since both the stage height and the strip's scaled height
    // enter into it.
    options["afterResize"] = [this] { setY(parkedY()); };
    announceOnArrival(*this);
}

// For a strip 80 high on a stage of 600 this gives 690, fully below the edge, while slideIn()
// brings it up to 600 - 160 = 440.
double Link::parkedY() const { return visibleStageHeight() + height() + 10; }

void Link::slideIn(std::function<void()> callback) {
    platform::tweenTo(*this, {{"y", visibleStageHeight() - 2 * height()}}, SLIDE_TIME, SLIDE_EASE,
                      guarded(*this, std::move(callback)));
}

void Link::slideOut(std::function<void()> callback) {
    platform::tweenTo(*this, {{"y", parkedY()}}, SLIDE_TIME, SLIDE_EASE, guarded(*this, std::move(callback)));
}

}  // namespace pimko::intro

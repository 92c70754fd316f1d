/*
 * Runs the tickle game and the decay of its ring between games. init() picks the stage from the
 * stored progress and puts the feather and that stage's character in view. The feather then calls
 * addStagePoints(), which raises the ring, changes the character as a third is passed and ends the
 * game once the ring is full. end() hides the game and starts a timer whose tick() lowers the
 * stored progress until it is used up or init() stops it. current_area is shared by these steps
 * and selects the character and the laugh.
 */
#include "pimko/screens/home_screen/Tickler.h"

#include <nlohmann/json.hpp>

#include "pimko/PimkoMain.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/home_screen/tickler/Feather.h"
#include "pimko/screens/home_screen/tickler/TicklerPimko.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/sound/SoundLibrary.h"

namespace pimko {

using platform::Context;
using platform::Event;

TickleArea::TickleArea() {
    auto patch = platform::Bitmap::fromSymbol("tickle_area");
    // Moves the patch's top left, (-64, -116) in the picture, onto the area's origin, so that
    // localBounds() can start at 0, 0.
    patch->setPosition(-PATCH.x, -PATCH.y);
    addChild(patch);
    // Never drawn, but hit-tested by its shape: hit tests ignore opacity.
    setAlpha(0);
    mouseEnabled = false;
    mouseChildren = false;
}

Tickler::Tickler() {
    name = "tickler";
    // An undrawn box gives the tickler its size for centring.
    box_ = std::make_shared<platform::Shape>();
    box_->name = "box";
    box_->graphics.beginFill(0, 0);
    box_->graphics.drawRect(0, 0, WIDTH, HEIGHT);
    box_->graphics.endFill();
    box_->setAlpha(0);
    box_->mouseEnabled = false;
    addChild(box_);

    const char* symbols[] = {"tickler_pimko_1", "tickler_pimko_2", "tickler_pimko_3"};
    std::shared_ptr<TicklerPimko>* stages[] = {&pimko_1, &pimko_2, &pimko_3};
    for (int i = 0; i < 3; ++i) {
        *stages[i] = std::make_shared<TicklerPimko>(symbols[i]);
        (*stages[i])->name = "pimko_" + std::to_string(i + 1);
        (*stages[i])->setPosition(FEET_X, FEET_Y);
        addChild(*stages[i]);
    }

    // Only area_1 has a shape to hit; the other two are empty containers, and currentStageArea()
    // uses area_1 at every stage.
    area_1 = std::make_shared<TickleArea>();
    area_2 = std::make_shared<platform::Container>();
    area_3 = std::make_shared<platform::Container>();
    std::shared_ptr<platform::Container>* areas[] = {&area_1, &area_2, &area_3};
    for (int i = 0; i < 3; ++i) {
        auto& a = *areas[i];
        a->name = "area_" + std::to_string(i + 1);
        // With the feet at 400, 432 the area starts at 336, 316.
        a->setPosition(FEET_X + TickleArea::PATCH.x, FEET_Y + TickleArea::PATCH.y);
        a->mouseEnabled = false;
        a->mouseChildren = false;
        addChild(a);
    }

    feather = std::make_shared<Feather>();
    addChild(feather);

    setPosition(DESIGN_X, DESIGN_Y);
    options["align_bottom"] = true;
    options["align_center"] = true;
    options["proportional_from_original"] = true;
    oversize = true;
    setVisible(false);

    // The parent is known only once the tickler is on the stage; hs stays null under a parent of
    // another type, so its users check it.
    addEventListener(platform::events::ADDED_TO_STAGE, [this](Event&) {
        hs = dynamic_cast<HomeScreen*>(parent());
        feather->setupBounds({0, 0, width(), height()});
    });
}

// At shutdown the context may be gone first, and stopTimer() needs it to reach the scheduler.
Tickler::~Tickler() {
    if (Context::exists()) stopTimer();
}

SfxMan* Tickler::sfx() const {
    auto* m = dynamic_cast<PimkoMain*>(root());
    return m ? m->sfx.get() : nullptr;
}

CircularBtn* Tickler::meter() {
    if (!pw && hs && hs->centered_buttons) pw = hs->centered_buttons->btn_tickler;
    return pw.get();
}

// A boundary belongs to the higher stage: with parts at a third, 0.33 gives 1, 0.34 gives 2 and
// 0.67 gives 3.
int Tickler::stageOf(double p) const {
    if (p < parts) return 1;
    if (p < 2 * parts) return 2;
    return 3;
}

std::shared_ptr<TicklerPimko> Tickler::currentStagePimko() const {
    switch (current_area) {
        case 2: return pimko_2;
        case 3: return pimko_3;
        default: return pimko_1;
    }
}

platform::Container& Tickler::currentStageArea() const { return *area_1; }

void Tickler::initStagePimko() { currentStagePimko()->initMovement(); }

void Tickler::stopStagePimko() { currentStagePimko()->stopMovement(); }

void Tickler::init() {
    // The decay must not lower the progress while the game raises it; end() starts it again.
    stopTimer();
    setVisible(true);
    // From what is stored, not from a ring that may still be rising to it.
    const double stored = Storage::progress(Storage::TICKLER);
    if (CircularBtn* m = meter()) m->setPercent(stored);
    // Set before the character is shown and the sound chosen, since both follow current_area.
    current_area = stageOf(stored);
    const platform::Container& area = currentStageArea();
    // The middle of the area's right edge.
    feather->show(static_cast<int>(area.x() + area.width()), static_cast<int>(area.y() + area.height() / 2)).blink();
    currentStagePimko()->show();
    if (SfxMan* s = sfx()) s->current_tickler_sound = current_area;
}

void Tickler::end() {
    pimko_1->hide();
    pimko_2->hide();
    pimko_3->hide();
    feather->hide();
    setVisible(false);
    if (SfxMan* s = sfx()) s->tickler.stopAll();
    setupTimer();
}

void Tickler::addStagePoints() {
    CircularBtn* m = meter();
    if (!m) return;
    double p = m->getPercent();
    if (p + addPoints >= 1) {
        m->removeTweens().animateToPercent(1);
        if (hs) {
            // Set before endTickler(), so that it already holds while the game is being closed.
            hs->tickler_filled = true;
            hs->endTickler();
        }
        return;
    }
    m->removeTweens().animateToPercent(p + addPoints);
    // The stage of the fraction before this gain.
    int stage = stageOf(p);
    // The old character is hidden before current_area changes, because currentStagePimko() looks
    // it up there. A gain from 0.33 to 0.34 still counts as stage 1; a later call that reads 0.34
    // makes the change.
    if (stage != current_area) {
        currentStagePimko()->hide();
        current_area = stage;
        currentStagePimko()->show();
    }
}

// Any earlier timer is cancelled first, so calling this twice does not make the ring decay twice
// as fast.
void Tickler::setupTimer() {
    stopTimer();
    std::weak_ptr<const void> life = weak_from_this();
    tickInterval = Context::current().scheduler().setInterval(tickTime, [this] { tick(); }, life);
}

void Tickler::stopTimer() {
    if (tickInterval != 0) Context::current().scheduler().cancel(tickInterval);
    tickInterval = 0;
}

// The id alone is not enough, as it can outlast its timer; the scheduler is asked too.
bool Tickler::decaying() const { return tickInterval != 0 && Context::current().scheduler().pending(tickInterval); }

// Visibility stands for a running game: init() turns it on and end() turns it off, so after end()
// this stores nothing.
void Tickler::storeMeter() {
    if (!visible()) return;
    if (CircularBtn* m = meter()) Storage::storeTickler(m->getPercent());
}

void Tickler::tick() {
    CircularBtn* m = meter();
    if (!m) return;
    // From what is stored: a ring still animating (the stagger of an
    // arrival or a departure) may show an older value.
    const double v = Storage::fadeTickler(pointsDropPerTick);
    // Nothing is left to drop, so the timer ends, but the ring is still moved to this last value.
    if (v <= 0) stopTimer();
    m->removeTweens().animateToPercent(v);
}

void Tickler::dumpExtra(nlohmann::json& j) const { j["current_area"] = current_area; }

}  // namespace pimko

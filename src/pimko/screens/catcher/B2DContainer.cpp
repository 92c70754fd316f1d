/*
 * Owns the Box2D world of a catcher game: a timer adds items, a frame listener steps the world and
 * copies each body's place to its picture, and the contact listener passes catches to the screen.
 * An item is held by the ingredients list and the display tree while its body points back at it,
 * so the three links have to be undone together. A catch can end the game in the middle of a step,
 * so end empties the game at once but leaves the world itself to a delayed release or to the next
 * start.
 */
#include "pimko/screens/catcher/B2DContainer.h"

#include "pimko/screens/catcher/Bowl.h"

#include <cmath>
#include <numbers>

#include "pimko/Config.h"
#include "pimko/screens/CatcherScreen.h"
#include "pimko/screens/catcher/Collider.h"
#include "pimko/screens/catcher/CookConfig.h"
#include "pimko/screens/catcher/Hittester.h"
#include "pimko/screens/catcher/Ingredient.h"
#include "pimko/screens/catcher/IngredientsExport.h"
#include "pimko/toolkit/utils/MathExtended.h"
#include "pimko/toolkit/utils/Utilities.h"
#include "pimko/toolkit/physics/Units.h"
#include "pimko/toolkit/physics/WorldStep.h"
#include "platform/Context.h"

namespace pimko::catcher {

using platform::Context;
namespace events = platform::events;

namespace {
// Milliseconds from end to the freeing of the world, which cannot be deleted while its own step is
// still on the call stack.
constexpr int RELEASE_DELAY = 300;
}  // namespace

B2DContainer::B2DContainer() {
    name = "b2d";
    // Taps go through the falling items to the bowl beneath them.
    mouseEnabled = false;
    mouseChildren = false;
    addEventListener(events::ADDED_TO_STAGE, [this](platform::Event&) {
        auto* s = stage();
        stage_width_ = s->stageWidth();
        stage_height_ = s->stageHeight();
        howManyCols = stage_width_ / multiplier;
        howManyRows = stage_height_ / multiplier;
        // The cap on items alive at once, from whole hundreds of pixels: a 1920 by 1080 stage
        // gives 19 + 10 = 29.
        howManyOnStage = howManyCols + howManyRows;
    });
}

B2DContainer::~B2DContainer() {
    stopGenerator();
    // The bodies go with the world; the items must not point at them.
    for (auto& i : ingredients) i->body = nullptr;
    // The hit zone keeps pointers to bodies, so it goes before the world. The world in turn goes
    // before its contact listener, which plain member destruction would free first.
    hittester.reset();
    world_.reset();
}

CatcherScreen* B2DContainer::screen() const { return dynamic_cast<CatcherScreen*>(parent()); }

B2DContainer::Dim B2DContainer::getFixedDim() const {
    return {fixDim(stage_width_), fixDim(stage_height_)};
}

double B2DContainer::fixDim(double v) const { return physics::toUnits(v); }

void B2DContainer::start() {
    if (!exported) exported = std::make_unique<IngredientsExport>();
    // A game still on is ended first; a world still waiting for its
    // release goes now: nothing refers to it any more.
    if (world_ && !ended) end();
    // This frees the world immediately, so start must not be called from a contact callback, while
    // end may be.
    releaseWorld();
    // A release still pending from the previous game carries the old number and will leave the new
    // world alone.
    ++game_;
    world_ = std::make_unique<b2World>(gravity);
    world_->SetAllowSleeping(true);
    ended = false;
    collider_ = std::make_unique<Collider>();
    collider_->contact_callback = [this](Ingredient& i) { contactFound(i); };
    world_->SetContactListener(collider_.get());
    CatcherScreen* s = screen();
    if (s && s->cook)
        hittester = std::make_unique<Hittester>(*world_, static_cast<int>(s->cook->x()), *s->cook);
    updateOn();
    startGenerator();
}

void B2DContainer::end() {
    ended = true;
    stopGenerator();
    // The world lives on a little (this may run inside its step): its
    // bodies must not lead to items that are about to go.
    for (auto& i : ingredients) {
        if (i->body) BodyTag::detach(*i->body);
        i->body = nullptr;
    }
    ingredients.clear();
    updateOff();
    removeChildren();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    unsigned game = game_;
    Context::current().scheduler().setTimeout(
        RELEASE_DELAY,
        [weak, game] {
            auto self = std::static_pointer_cast<B2DContainer>(weak.lock());
            // Frees the world only if no newer game has started since.
            if (self && self->game_ == game && self->ended) self->releaseWorld();
        },
        weak);
}

void B2DContainer::releaseWorld() {
    hittester.reset();
    world_.reset();
    collider_.reset();
}

void B2DContainer::pause() {
    stopGenerator();
    updateOff();
}

void B2DContainer::resume() {
    if (!world_ || ended) return;
    updateOn();
    // The interval begins anew, so time already waited before the pause is lost.
    startGenerator();
}

void B2DContainer::updateOn() {
    // A second listener would step the world twice a frame.
    if (frameListener_) return;
    frameListener_ = addEventListener(events::ENTER_FRAME, [this](platform::Event&) { update(); });
}

void B2DContainer::updateOff() {
    if (frameListener_) removeEventListener(events::ENTER_FRAME, frameListener_);
    frameListener_ = 0;
}

void B2DContainer::startGenerator() {
    stopGenerator();
    generator_ = Context::current().scheduler().setInterval(
        itemsGeneratorIntervalTime, [this] { createNewIngredient(); }, weak_from_this());
}

void B2DContainer::stopGenerator() {
    // The destructor comes through here too, possibly when the context is already gone.
    if (generator_ && Context::exists()) Context::current().scheduler().cancel(generator_);
    generator_ = 0;
}

void B2DContainer::createNewIngredient() {
    if (!world_ || ended || static_cast<int>(ingredients.size()) >= howManyOnStage) return;
    auto entry = Utilities::drawFromArray(CookConfig::ingredients);
    if (!entry) return;
    auto ingredient = std::make_shared<Ingredient>(*entry);
    // The body keeps a raw pointer to the item; the ingredients list is what keeps that item
    // alive.
    b2Body* body = exported->createBody(entry->name, *world_, b2_dynamicBody, ingredient.get());
    if (!body) return;
    ingredient->body = body;
    // The margins are design pixels; the left edge starts on a whole unit.
    const double W = stage_width_, w = ingredient->width(), h = ingredient->height();
    const double margin = static_cast<double>(MARGIN) / Config::PTM_RATIO;
    // Truncation can pass the margin slightly: with 32 pixels to a unit the margin is 3.125, and a
    // draw of 3.9 becomes 3.
    const double x = std::trunc(MathExtended::randRange(margin, fixDim(W) - fixDim(w) - margin));
    const double y = -fixDim(h) * 1.2;
    body->SetTransform(b2Vec2(static_cast<float>(x), static_cast<float>(y)), 0);
    // Parks the picture out of sight until the next update places it from its body.
    ingredient->setY(-500);
    addChild(ingredient);
    ingredients.push_back(ingredient);
}

void B2DContainer::update() {
    if (!world_) return;
    // A catch inside the step can run screen code that lets go of this container.
    auto keep = shared_from_this();
    physics::stepWorld(*world_);
    if (ended) {
        // The game ended inside the step.
        destroyAllIngredients();
        return;
    }
    world_->ClearForces();
    for (b2Body* b = world_->GetBodyList(); b;) {
        // Read before the item is handled, since destroying it can take the body, and its link to
        // the next one, away.
        b2Body* next = b->GetNext();
        auto* ingredient = dynamic_cast<Ingredient*>(BodyTag::of(b));
        if (ingredient) {
            auto hold = ingredient->shared_from_this();
            const b2Vec2 p = b->GetPosition();
            ingredient->setPosition(physics::toStage(p.x), physics::toStage(p.y));
            ingredient->setRotation(b->GetAngle() * 180 / std::numbers::pi);
            if (ingredient->pushdown) {
                // The push grows with mass: 0.4 gives 3.2, cut to 3, so a touch of the left rim
                // applies (-3, 3), left and down.
                const float size = std::trunc(8 * b->GetMass());
                b->ApplyLinearImpulse(b2Vec2(size * static_cast<float>(ingredient->pushside), size),
                                      b->GetWorldCenter(), true);
                ingredient->pushdown = false;
            }
            // Caught items are removed here because Box2D forbids destroying bodies during a step.
            if (ingredient->checkOut() || ingredient->collided) ingredient->destroy();
        }
        b = next;
    }
}

void B2DContainer::contactFound(Ingredient& ingredient) {
    if (CatcherScreen* s = screen()) s->pointsChange(ingredient.ok);
}

void B2DContainer::destroyIngreedient(b2Body* body) {
    if (!body || !world_) return;
    for (auto it = ingredients.begin(); it != ingredients.end(); ++it)
        if ((*it)->body == body) {
            (*it)->body = nullptr;
            // Erasing invalidates the iterator, so the loop must stop right after it.
            ingredients.erase(it);
            break;
        }
    world_->DestroyBody(body);
}

void B2DContainer::destroyAllIngredients() {
    // Iterates over a copy, because destroying an item can erase it from ingredients.
    auto live = ingredients;
    for (auto& i : live) i->destroy();
    ingredients.clear();
    removeChildren();
}

}  // namespace pimko::catcher

/*
 * Pairs a beam picture with a kinematic body and switches between pass-through and solid by
 * rebuilding that body from another template. The picture's position is the source: the body is
 * set to it on creation.
 */
#include "pimko/screens/jumper/Platform.h"

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/B2DExport.h"
#include "pimko/toolkit/physics/Units.h"

namespace pimko::jumper {

Platform::Platform(B2DContainer& world, int index) : index(index), world_(&world) {
    name = "platform";
    mouseChildren = false;
    mouseEnabled = false;
    art = platform::Bitmap::fromSymbol("belka");
    addChild(art);
    setScale(Config::SCALE_RATIO);
}

void Platform::createBody(b2World& world, bool passThrough) {
    // The old body has to go first, or it would stay in the world with nothing here pointing to
    // it.
    if (body) world.DestroyBody(body);
    body = world_->exported->createBody(passThrough ? "belka_no_collision" : "belka_collision", world,
                                        b2_kinematicBody, this);
    if (body)
        body->SetTransform(b2Vec2(static_cast<float>(physics::toUnits(x())), static_cast<float>(physics::toUnits(y()))), 0);
    masked = passThrough;
}

void Platform::_masked() {
    // Needs an existing body, whereas _unmasked takes the container's world and can also make the
    // first one.
    if (body) createBody(*body->GetWorld(), true);
}

void Platform::_unmasked() {
    if (world_->world) createBody(*world_->world, false);
}

void Platform::destroy() {
    // Off the stage too: a body left behind would carry a dangling picture.
    if (body) {
        body->GetUserData().pointer = 0;
        world_->destroyLetter(body);
    }
    body = nullptr;
    if (parent()) parent()->removeChild(this);
}

void Platform::dumpExtra(nlohmann::json& j) const {
    j["index"] = index;
    j["masked"] = masked;
}

}  // namespace pimko::jumper

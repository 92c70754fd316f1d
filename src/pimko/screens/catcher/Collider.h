#pragma once
#include <box2d/box2d.h>

#include <functional>
#include <string>

#include "pimko/toolkit/physics/BodyTemplates.h"
#include "platform/display/DisplayObject.h"

namespace pimko::catcher {

class Ingredient;

// What every body of the catcher's world carries as its user data: its kind
// ("ingredient", "hittest", "bowl_left", "bowl_right"), read by the contact
// rules, and whether it has touched the hit zone.
struct BodyTag {
    BodyTag() = default;
    explicit BodyTag(std::string kind) : type(std::move(kind)) {}
    virtual ~BodyTag() = default;
    std::string type;
    bool collided = false;

    // The tag of the display object a body was built with, or null.
    static BodyTag* of(const b2Body* body) { return dynamic_cast<BodyTag*>(physics::displayObjectOf(body)); }
    // The body no longer stands for anything.
    static void detach(b2Body& body) { body.GetUserData().pointer = 0; }
};

// What a rim or the hit zone stands for: a part of the bowl, never drawn.
class BowlPart : public platform::DisplayObject, public BodyTag {
public:
    explicit BowlPart(std::string kind) : BodyTag(std::move(kind)) {}
    std::string className() const override { return "BowlPart"; }
    void draw(platform::Renderer&, const platform::Matrix&, double) override {}
};

// The world's contact listener: a touch of the hit zone catches an
// ingredient once; a touch of a rim marks it to be pushed off that rim.
// It only sets flags and reports catches; no body is made or destroyed here.
class Collider : public b2ContactListener {
public:
    std::function<void(Ingredient&)> contact_callback;
    void BeginContact(b2Contact* contact) override;
};

}  // namespace pimko::catcher

/*
 * Sorts each new contact by the tags of its two bodies: a catch is reported at once, while a rim
 * touch is only noted for the container's update to turn into a push after the step.
 */
#include "pimko/screens/catcher/Collider.h"

#include "pimko/screens/catcher/Ingredient.h"

namespace pimko::catcher {

void Collider::BeginContact(b2Contact* contact) {
    BodyTag* a = BodyTag::of(contact->GetFixtureA()->GetBody());
    BodyTag* b = BodyTag::of(contact->GetFixtureB()->GetBody());
    // A body whose game has ended carries nothing any more.
    if (!a || !b) return;

    if (a->type == "hittest" || b->type == "hittest") {
        BodyTag* other = a->type == "hittest" ? b : a;
        if (other->type == "ingredient" && !other->collided) {
            // Set before the callback, so further contacts of the same item score nothing.
            other->collided = true;
            if (auto* ingredient = dynamic_cast<Ingredient*>(other); ingredient && contact_callback) {
                // The catch may end the game, which lets go of every item.
                auto keep = ingredient->shared_from_this();
                contact_callback(*ingredient);
                // Read again because ending the game detaches the tags, and the old pointers may
                // no longer be valid.
                a = BodyTag::of(contact->GetFixtureA()->GetBody());
                b = BodyTag::of(contact->GetFixtureB()->GetBody());
                if (!a || !b) return;
            }
        }
    }
    if (a->type.find("bowl") != std::string::npos || b->type.find("bowl") != std::string::npos) {
        BodyTag* item = a->type == "ingredient" ? a : b;
        BodyTag* rim = item == a ? b : a;
        if (auto* ingredient = dynamic_cast<Ingredient*>(item)) {
            ingredient->pushdown = true;
            // The sign of the sideways push: -1 for the left rim, otherwise 1.
            ingredient->pushside = rim->type == "bowl_left" ? -1 : 1;
        }
    }
}

}  // namespace pimko::catcher

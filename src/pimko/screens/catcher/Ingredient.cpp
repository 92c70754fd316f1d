/*
 * Builds a falling item from its entry and takes it out of play once its body passes the
 * container's fixed height. The container is looked up through parent() on each use, so checkOut
 * does nothing for an item off the display.
 */
#include "pimko/screens/catcher/Ingredient.h"

#include <box2d/box2d.h>

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/screens/catcher/B2DContainer.h"
#include "platform/display/Bitmap.h"

namespace pimko::catcher {

Ingredient::Ingredient(const IngredientEntry& entry) {
    name = entry.name;
    ok = entry.ok;
    type = "ingredient";
    mouseEnabled = false;
    mouseChildren = false;
    image = platform::Bitmap::fromSymbol(entry.name);
    image->smoothing = true;
    addChild(image);
    setScale(Config::SCALE_RATIO);
}

void Ingredient::dumpExtra(nlohmann::json& j) const { j["ok"] = ok; }

B2DContainer* Ingredient::container() const { return dynamic_cast<B2DContainer*>(parent()); }

bool Ingredient::checkOut() {
    auto* c = container();
    if (!body || !c) return false;
    if (body->GetPosition().y > c->getFixedDim().height) {
        destroy();
        return true;
    }
    return false;
}

void Ingredient::destroy() {
    // Keeps the object alive to the end, as removeChild may drop its last owner.
    auto keep = shared_from_this();
    if (body) {
        BodyTag::detach(*body);
        // Must come before removeChild, because container() is found through parent().
        if (auto* c = container()) c->destroyIngreedient(body);
        body = nullptr;
    }
    if (parent()) parent()->removeChild(this);
}

}  // namespace pimko::catcher

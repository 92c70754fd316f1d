#pragma once
#include <memory>
#include <string>

#include "pimko/screens/catcher/Collider.h"
#include "pimko/screens/catcher/CookConfig.h"
#include "platform/display/Container.h"

class b2Body;

namespace platform {
class Bitmap;
}

namespace pimko::catcher {

class B2DContainer;

// One falling item: its picture (turning about its top-left corner, where
// its body's origin is), its body while it lives and the contact flags.
class Ingredient : public platform::Container, public BodyTag {
public:
    explicit Ingredient(const IngredientEntry& entry);
    std::string className() const override { return "Ingredient"; }
    void dumpExtra(nlohmann::json& j) const override;

    std::shared_ptr<platform::Bitmap> image;
    b2Body* body = nullptr;
    bool ok = false;
    bool pushdown = false;
    int pushside = 0;

    // Past the bottom of the stage: destroyed, and true.
    bool checkOut();
    // Gives the body back to the world and leaves the display; again: nothing.
    void destroy();

private:
    B2DContainer* container() const;
};

}  // namespace pimko::catcher

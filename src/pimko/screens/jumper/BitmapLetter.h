#pragma once
#include <memory>
#include <string>

#include <box2d/box2d.h>

#include "platform/display/Container.h"

namespace platform {
class TextField;
}

namespace pimko::jumper {

class B2DContainer;

// One letter of the tower, drawn once in its colour into a picture.
class BitmapLetter : public platform::Container {
public:
    static constexpr double OUTLINE = 3;  // design pixels of the soft outline

    explicit BitmapLetter(const std::string& letter, int size = 50);
    std::string className() const override { return "BitmapLetter"; }

    std::string letter;
    std::string type = "letter";
    bool collected = false;
    b2Body* body = nullptr;

    // Soft: shrinks away first; hard: removed at once.
    void destroy(bool hard = true);

    platform::Rect localBounds() const override { return {0, 0, width_, height_}; }
    // Only ever drawn into its cached picture: the texts' own rasters are
    // let go once that is made (a new size remakes them anyway).
    void draw(platform::Renderer& r, const platform::Matrix& m, double alpha) override;
    void dumpExtra(nlohmann::json& j) const override;

private:
    double width_ = 0, height_ = 0;
};

}  // namespace pimko::jumper

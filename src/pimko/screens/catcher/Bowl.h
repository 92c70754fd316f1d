#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace platform {
class Bitmap;
}

namespace pimko::catcher {

class Table;

// A picture drawn on the cook's canvas (the cook, the bowl, the bowl's
// front): each stands with its lower edge BOWL_OFFSET below the table's top,
// so the three pieces line up wherever they are laid out.
class CookCanvas : public ResizerSprite {
public:
    CookCanvas(const std::string& symbol, std::weak_ptr<Table> table);
    std::string className() const override { return "CookCanvas"; }

    std::shared_ptr<platform::Bitmap> art;
    // Called after each layout pass.
    std::function<void()> laid_out;

    // The canvas, in design pixels.
    static constexpr double WIDTH = 300;
    static constexpr double HEIGHT = 290;

private:
    std::weak_ptr<Table> table_;
};

// The cook, who follows the bowl and blinks now and then while shown.
class Cook : public CookCanvas {
public:
    explicit Cook(std::weak_ptr<Table> table);
    ~Cook() override;
    std::string className() const override { return "Cook"; }
    void blinking(bool on);

private:
    void tick();
    platform::EventDispatcher::ListenerId frameListener_ = 0;
    int frames_ = 0;
    int next_blink_ = 0;
    int gap_ = 0;
};

// The bowl the child drags, held by the cook; taken anywhere on the cook's
// canvas, so that small fingers find it.
class Bowl : public CookCanvas {
public:
    explicit Bowl(std::weak_ptr<Table> table);
    std::string className() const override { return "Bowl"; }
    bool hitLocal(double lx, double ly, bool shape) const override;
};

// The bowl's front wall and the cook's paws, drawn over the falling items so
// that a caught one seems to drop in.
class BowlFront : public CookCanvas {
public:
    explicit BowlFront(std::weak_ptr<Table> table);
    std::string className() const override { return "BowlFront"; }
};

}  // namespace pimko::catcher

#pragma once
#include <memory>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace platform {
class Shape;
class Stage;
}

namespace pimko {

// A layer that always covers the whole stage: one filled rectangle, sized
// to the stage at construction and again on every stage resize.
class FullBackground : public Resizer {
public:
    explicit FullBackground(unsigned color = 0x000000);
    ~FullBackground() override;
    std::string className() const override { return "FullBackground"; }

    // Sizes the layer to the stage; the event is not read.
    void resize(platform::Event* event = nullptr);

    unsigned color() const { return color_; }
    std::shared_ptr<platform::Shape> fill;

private:
    unsigned color_;
    std::weak_ptr<platform::Stage> resizeSource_;
    platform::EventDispatcher::ListenerId stageResize_ = 0;
};

}  // namespace pimko

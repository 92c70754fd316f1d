#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"

namespace pimko::jumper {

// The jumper's instruction, put together from its pieces: a hand presses
// on Pimko, pulls down and to the side, lets go, and Pimko jumps up to the
// beam above and lands there. One frame of its timeline per frame event.
class ManualClip : public platform::Clip {
public:
    static constexpr int FRAMES = 165;
    static constexpr double WIDTH = 600, HEIGHT = 300;

    ManualClip();
    std::string className() const override { return "ManualClip"; }

    std::shared_ptr<platform::Bitmap> panel, hand;
    std::shared_ptr<platform::Container> pimko;

    // The pose shown (for tests and the gallery): "idle", "diagonal", ...
    std::string pose() const;

protected:
    void frameEntered(int frame) override;

private:
    void showPose(int which, int frame);
    std::array<std::shared_ptr<platform::Bitmap>, 5> poses_;
    int pose_ = 0;
};

}  // namespace pimko::jumper

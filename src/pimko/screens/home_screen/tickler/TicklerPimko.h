#pragma once
#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"

namespace pimko {

// A clip that plays the frames of its picture `flv` forth and back, each
// held for `hold` frame events: frame 1 is the rest pose and 2 .. last one
// cycle, so the action on frame 2 runs as a cycle ends and the next begins.
// There, with `stop_at_first` set, the clip settles on frame 1: a soft stop.
class FlvClip : public platform::Clip {
public:
    FlvClip(const std::string& symbol, int hold);
    std::string className() const override { return "FlvClip"; }

    std::shared_ptr<platform::Bitmap> flv;
    bool stop_at_first = true;

    // The frame of `flv` shown on a timeline frame.
    int keyOf(int frame) const;

protected:
    void frameEntered(int frame) override;
    // The clip has just settled on frame 1.
    virtual void settled() {}

private:
    int keys_, hold_;
};

// A stage character of the tickle game: its laughing "video" moves while
// tickles keep coming and settles on its rest pose when they stop.
class TicklerPimko : public FlvClip {
public:
    static constexpr int HOLD = 3;
    static inline const std::string MOVEMENT_FINISHED = "movementFinished";

    // symbol: "tickler_pimko_1" .. "tickler_pimko_3", origin at the middle of the feet.
    explicit TicklerPimko(const std::string& symbol);
    std::string className() const override { return "TicklerPimko"; }

    void show();
    void hide();
    void initMovement();
    void stopMovement();

protected:
    void settled() override;
};

}  // namespace pimko

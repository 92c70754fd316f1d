#pragma once
#include <string>

#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/events/EventDispatcher.h"
#include "platform/time/Scheduler.h"
#include "pimko/toolkit/utils/LayoutOptions.h"

namespace pimko {

// What Resizer and ResizerSprite share: a piece authored on the 1280 x 720
// design stage that scales and places itself on each announced resize by
// the operations its options name, then calls its afterResize.
template <typename Base>
class ResizerOf : public Base {
public:
    ResizerOf();
    ~ResizerOf() override;

    LayoutOptions options;
    bool oversize = false;
    int forced_width = 0;
    int forced_height = 0;
    int forced_stage_width = 0;
    double ratio = 0;
    bool debug = false;

    // Remembered when added to the stage (whole pixels).
    int sw = 0, sh = 0, ox = 0, oy = 0, orx = 0, oby = 0;

    ResizerOf& scaleWidth(int value = 0);
    ResizerOf& scaleHeight(int value = 0);
    ResizerOf& scaleProportionalFromOriginal(double additional = 0);
    ResizerOf& scaleProportional();
    ResizerOf& scaleToFit();
    ResizerOf& alignLeft(int offset = 0);
    ResizerOf& alignTop(int offset = 0);
    ResizerOf& alignRight(int offset = 0);
    ResizerOf& alignStickRight(int offset = 0);
    ResizerOf& alignExactRight(int offset = 0);
    ResizerOf& alignBottom(int offset = 0);
    ResizerOf& alignExactBottom(int offset = 0);
    ResizerOf& alignCenter(double offset = 0);
    ResizerOf& alignMiddle(double offset_x = 0, double offset_y = 0);
    ResizerOf& alignVerticalMiddle(double offset_y = 0);

    void resizeHandler(platform::Event* event = nullptr);
    bool listeningToResize() const { return resizeListener_ != 0; }

protected:
    // Whether the 500 ms after a handled resize ends the listening.
    virtual bool stopsListening() const { return true; }
    void stopListeningToResize();

private:
    void onAdded();
    void onRemoved();
    void trace(const char* op, double value) const;
    int stageWidth() const;
    int stageHeight() const;

    platform::EventDispatcher::ListenerId addedListener_ = 0, removedListener_ = 0, resizeListener_ = 0;
    bool detached_ = false;
};

// A self-scaling timeline clip. Stops listening to resizes 500 ms after the
// first handled one.
class Resizer : public ResizerOf<platform::Clip> {
public:
    std::string className() const override { return "Resizer"; }
};

// A self-scaling container without a timeline. With remove_resize_handler
// false it keeps handling every announced resize while on the stage.
class ResizerSprite : public ResizerOf<platform::Container> {
public:
    std::string className() const override { return "ResizerSprite"; }
    bool remove_resize_handler = true;
    ResizerSprite& removeResizeHandler() {
        stopListeningToResize();
        return *this;
    }

protected:
    bool stopsListening() const override { return remove_resize_handler; }
};

extern template class ResizerOf<platform::Clip>;
extern template class ResizerOf<platform::Container>;

}  // namespace pimko

#pragma once
#include <memory>

#include "pimko/toolkit/utils/Resizer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Container.h"

namespace pimko {

// The app-wide picture behind every screen: the day sky with the night
// layer on top, whose opacity is the night.
class Background : public Resizer {
public:
    Background();
    std::string className() const override { return "Background"; }

    // Cross-fades the night layer to CURRENT_DAYTIME; says "backgroundChanged"
    // on the stage when done.
    void changeDaytime(platform::Event* event = nullptr);

    bool changing() const { return changing_; }

    std::shared_ptr<platform::Container> night;
    int oh = 0;

private:
    void afterLayout();
    void showDayOnlyWhenSeen();
    std::shared_ptr<platform::Bitmap> day_;
    bool changing_ = false;
};

}  // namespace pimko

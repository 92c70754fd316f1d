#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace platform {
class Bitmap;
class TextField;
}  // namespace platform

namespace pimko {

// The popup's sliding panel: a text in its head area or a piece of content
// in its body. Its timeline is the slide: parked at frame 1, in from
// "wjazd" to "zjazd", out from "zjazd" to the last frame.
class Inner : public Resizer {
public:
    using Callback = std::function<void()>;

    Inner();
    std::string className() const override { return "Inner"; }

    // Fills the panel and slides it in; custom content wins over a text.
    void show(const std::optional<std::string>& text, Callback slideout_callback,
              std::shared_ptr<platform::DisplayObject> custom_content, Callback content_init_action);
    // Plays the slide-out from "zjazd".
    void hide();
    // Forgets both stored functions and removes the content.
    void clear();

    // Fully in and stopped at "zjazd".
    bool isIn() const;
    // What the panel shows now (for the dump): the text or none, the content or null.
    const std::optional<std::string>& shownText() const { return shown_text_; }
    std::shared_ptr<platform::DisplayObject> shownContent() const;

    // Pieces placed in the layout.
    std::shared_ptr<platform::Bitmap> panel;
    std::shared_ptr<platform::Clip> close;
    std::shared_ptr<platform::Container> txt;
    std::shared_ptr<platform::Container> custom_content;
    std::shared_ptr<platform::Container> top;
    // Decoration only, never tapped: a cheering picture in the body under a
    // text, a few stars in the head banner over a piece of content.
    std::shared_ptr<platform::Bitmap> cheer;
    std::shared_ptr<platform::Bitmap> head_deco;

    Callback slideout_callback;
    Callback content_init_action;
    std::shared_ptr<platform::TextField> field;
    std::int32_t new_container_y = 0;

    // The timeline.
    static constexpr int WJAZD_FRAME = 2;
    static constexpr int ZJAZD_FRAME = 16;
    static constexpr int LAST_FRAME = 43;
    static constexpr int FIELD_Y_FRAMES[] = {2, 31, 42};

    // The panel on the design stage: 760 x 500, its origin at its top-left
    // corner, so that centring its bounds centres the panel.
    static constexpr double PANEL_WIDTH = 760;
    static constexpr double PANEL_HEIGHT = 500;
    static constexpr double HEAD_HEIGHT = 130;
    // The inside of the head banner drawn in popup_panel, clear of its
    // outline and round corners; a text must stay within it.
    static constexpr double BANNER_LEFT = 140;
    static constexpr double BANNER_RIGHT = 620;
    static constexpr double BANNER_TOP = 12;
    static constexpr double BANNER_BOTTOM = 116;
    // Narrower than the banner so that glyphs rasterised at another scale,
    // a little wider than measured, still fit.
    static constexpr double FIELD_WIDTH = 440;
    // The field's height (text plus 5) fits the banner centred on the head.
    static constexpr double FIELD_MAX_HEIGHT = 100;
    static constexpr double FIELD_SIZE = 24;
    static constexpr double FIELD_MIN_SIZE = 12;
    static constexpr unsigned FIELD_COLOR = 0x5A3A1A;

protected:
    void frameEntered(int frame) override;

private:
    void slideInComplete();
    void slideOutComplete();
    // Places the panel for a frame of the slide.
    void pose(int frame);
    void setFieldY();
    // Puts the text into the field at the largest size up to FIELD_SIZE that fits.
    void fitText(const std::string& text);

    double rest_y_ = 0;
    std::optional<std::string> shown_text_;
    platform::EventDispatcher::ListenerId closeListener_ = 0;
};

}  // namespace pimko

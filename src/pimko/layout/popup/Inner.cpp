/*
 * Drives the popup's panel from a timeline without drawn frames: each frame entered is turned into
 * a y position by pose(), and scripts on certain frames do the rest. show() fills the panel and
 * plays from frame 2; the script on frame 16 stops it, connects the close button and runs the
 * content's init action. hide() plays on from frame 16, and the last frame calls the slide-out
 * callback and then clears what was stored. The resting y comes from the layout and is kept apart
 * from the current y, which the slide keeps overwriting.
 */
#include "pimko/layout/popup/Inner.h"

#include <cmath>

#include "pimko/Config.h"
#include "pimko/layout/Popup.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"

namespace pimko {

using platform::Event;
namespace events = platform::events;

namespace {
// Overshoot of the slide curves: about 4 % of the way, a small bounce.
constexpr double BACK = 1.0;
// Beyond the stage edge when parked, so no shadow shows.
constexpr double PARK_MARGIN = 20;

// Runs from 0 to 1 and peaks near 1.037 at t = 2/3 before settling back.
double easeOutBack(double t) {
    double u = t - 1;
    return 1 + (BACK + 1) * u * u * u + BACK * u * u;
}
// The same curve reversed: it dips to about -0.037 at t = 1/3, so the panel first draws back a
// little before it leaves.
double easeInBack(double t) { return (BACK + 1) * t * t * t - BACK * t * t; }
}  // namespace

Inner::Inner() {
    name = "inner";
    options["proportional_from_original"] = true;
    options["align_middle"] = true;
    oversize = true;
    options["afterResize"] = Callback([this] {
        // Read before pose() runs, while y is still what the layout has set; afterwards it would
        // be a position within the slide.
        rest_y_ = y();
        pose(currentFrame());
    });

    // Centred on the design stage.
    setPosition((Config::STAGE_WIDTH - PANEL_WIDTH) / 2, (Config::STAGE_HEIGHT - PANEL_HEIGHT) / 2);
    rest_y_ = y();

    panel = platform::Bitmap::fromSymbol("popup_panel");
    panel->setPosition(PANEL_WIDTH / 2, PANEL_HEIGHT / 2);
    addChild(panel);

    top = std::make_shared<platform::Container>();
    top->name = "top";
    top->mouseEnabled = false;
    top->mouseChildren = false;
    // A fully transparent rectangle that gives the head area its height, which show() uses to
    // centre the text.
    auto head = std::make_shared<platform::Shape>();
    head->graphics.beginFill(0xFFFFFF, 0);
    head->graphics.drawRect(0, 0, PANEL_WIDTH, HEAD_HEIGHT);
    head->graphics.endFill();
    top->addChild(head);
    addChild(top);

    head_deco = platform::Bitmap::fromSymbol("popup_head_stars");
    head_deco->mouseEnabled = false;
    head_deco->setPosition(PANEL_WIDTH / 2, (BANNER_TOP + BANNER_BOTTOM) / 2);
    head_deco->setVisible(false);
    addChild(head_deco);

    txt = std::make_shared<platform::Container>();
    txt->name = "txt";
    txt->mouseChildren = false;
    txt->mouseEnabled = false;
    auto f = std::make_shared<platform::TextField>();
    f->name = "field";
    f->setFormat("Comfortaa-Bold", FIELD_SIZE, FIELD_COLOR, "center");
    f->setBox(FIELD_WIDTH, 0);
    f->setX((PANEL_WIDTH - FIELD_WIDTH) / 2);
    txt->addChild(f);
    addChild(txt);

    // Where content panels sit, so it fits the body as they do.
    cheer = platform::Bitmap::fromSymbol("popup_cheer");
    cheer->mouseEnabled = false;
    cheer->setPosition(PANEL_WIDTH / 2, 290);
    cheer->setVisible(false);
    addChild(cheer);

    // Content panels are authored 600 x 320 from their top-left corner.
    custom_content = std::make_shared<platform::Container>();
    custom_content->name = "custom_content";
    custom_content->setPosition(80, 140);
    addChild(custom_content);

    // Inside the panel's top-right corner, so the panel's bounds stay the panel's.
    close = std::make_shared<platform::Clip>("popup_close");
    close->name = "close";
    close->stop();
    close->buttonMode = true;
    close->touchTarget = true;
    close->mouseChildren = false;
    close->setPosition(705, 55);
    addChild(close);

    setTotalFrames(LAST_FRAME);
    addLabel("wjazd", WJAZD_FRAME);
    addLabel("zjazd", ZJAZD_FRAME);
    addFrameScript(1, [this] { stop(); });
    for (int frame : FIELD_Y_FRAMES) addFrameScript(frame, [this] { setFieldY(); });
    // Frame 16 is both the end of the slide-in and the start of the slide-out, so isIn() has to
    // look at more than the frame number.
    addFrameScript(ZJAZD_FRAME, [this] { slideInComplete(); });
    addFrameScript(LAST_FRAME, [this] { slideOutComplete(); });
    stop();
    pose(1);
}

void Inner::setFieldY() {
    // The field is first looked up in show(), so there may be none yet.
    if (field) field->setY(new_container_y);
}

void Inner::fitText(const std::string& text) {
    field->setText(text);
    // Goes down from 24 in steps of 1 and measures after each change of format. At 12 it stops
    // whether or not the text fits, which also ends the loop for a very long text.
    for (double size = FIELD_SIZE;; --size) {
        field->setFormat(field->font(), size, field->color(), field->align());
        bool fits = field->textWidth() <= FIELD_WIDTH && field->textHeight() + 5 <= FIELD_MAX_HEIGHT;
        if (fits || size <= FIELD_MIN_SIZE) break;
    }
}

void Inner::frameEntered(int frame) { pose(frame); }

void Inner::pose(int frame) {
    // Off the stage, as in the constructor's own call, the configured height stands in.
    const double stageHeight = stage() ? stage()->stageHeight() : Config::REAL_STAGE_HEIGHT;
    const double above = -PANEL_HEIGHT * scaleY() - PARK_MARGIN;
    const double below = stageHeight + PARK_MARGIN;
    double py;
    // The panel comes in from above and leaves below. With scale 1, rest 100 and a stage of 720,
    // above is -520 and below is 740. Frame 9 gives t = 7/14 = 0.5 and an ease of 1, so y is
    // already 100, and the overshoot follows. Frame 25 gives t = 9/27 and an ease of -0.037, so y
    // is about 76 before the drop.
    if (frame < WJAZD_FRAME) {
        py = above;
    } else if (frame <= ZJAZD_FRAME) {
        double t = static_cast<double>(frame - WJAZD_FRAME) / (ZJAZD_FRAME - WJAZD_FRAME);
        py = above + (rest_y_ - above) * easeOutBack(t);
    } else {
        double t = static_cast<double>(frame - ZJAZD_FRAME) / (LAST_FRAME - ZJAZD_FRAME);
        py = rest_y_ + (below - rest_y_) * easeInBack(t);
    }
    setY(py);
}

void Inner::show(const std::optional<std::string>& text, Callback slideout_cb,
                 std::shared_ptr<platform::DisplayObject> content, Callback init_action) {
    if (!field) field = txt->child<platform::TextField>("field");
    content_init_action = std::move(init_action);
    slideout_callback = std::move(slideout_cb);
    custom_content->removeChildren();
    shown_text_.reset();
    // By now the old content and text are gone and the new callbacks are stored, but without
    // anything to show no slide starts.
    if (!text && !content) return;
    if (!content) {
        txt->setVisible(true);
        custom_content->setVisible(false);
        cheer->setVisible(true);
        head_deco->setVisible(false);
        fitText(*text);
        field->setBox(FIELD_WIDTH, field->textHeight() + 5);
        field->setY(0);
        // Centres the text in the head and drops the fraction: 130 / 2 - 45 / 2 = 42.5 becomes 42.
        // The content branch leaves the old value, as the text is hidden there.
        new_container_y = static_cast<std::int32_t>(std::trunc(top->height() / 2 - txt->height() / 2));
        shown_text_ = *text;
    } else {
        txt->setVisible(false);
        custom_content->setVisible(true);
        cheer->setVisible(false);
        head_deco->setVisible(true);
        custom_content->addChild(std::move(content));
    }
    field->setY(new_container_y);
    gotoAndPlay("wjazd");
}

void Inner::hide() { gotoAndPlay("zjazd"); }

void Inner::clear() {
    content_init_action = nullptr;
    slideout_callback = nullptr;
    custom_content->removeChildren();
    shown_text_.reset();
}

// Both tests are needed: when the slide-out starts, the frame is still 16 but the timeline is
// playing.
bool Inner::isIn() const { return currentFrame() == ZJAZD_FRAME && !isPlaying(); }

std::shared_ptr<platform::DisplayObject> Inner::shownContent() const {
    return custom_content->numChildren() ? custom_content->getChildAt(0) : nullptr;
}

void Inner::slideInComplete() {
    stop();
    setFieldY();
    // The button is connected only once the panel is in, and an id of 0 means not connected, so a
    // second pass does not add another listener.
    if (!closeListener_) {
        closeListener_ = close->addEventListener(events::CLICK, [this](Event& e) {
            // Goes through the popup rather than this panel's own hide(), so that the popup's
            // checks and its animating flag apply.
            if (auto* popup = dynamic_cast<Popup*>(parent())) popup->hide(&e);
        });
    }
    if (content_init_action) {
        // Runs a copy, because the action may lead to clear() or show(), which would replace the
        // stored function while it is running.
        Callback action = content_init_action;
        action();
    }
}

void Inner::slideOutComplete() {
    if (closeListener_) close->removeEventListener(events::CLICK, closeListener_);
    closeListener_ = 0;
    if (slideout_callback) {
        Callback done = slideout_callback;
        done();
    }
    // Comes after the callback, so a callback that called show() directly would have its content
    // wiped here. The popup's closing step only starts a fade, and the caller's function runs when
    // that ends.
    clear();
}

}  // namespace pimko

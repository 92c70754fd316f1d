/*
 * Runs a modal message through a fixed sequence: dim the backdrop, slide the inner panel in, wait,
 * slide it out, undim, then call the caller back. The animating flag turns away requests during
 * both fades and the slide-out, while the panel's own isIn() covers the slide-in. The panel
 * reports the end of its slide-out through a callback that leads to closingStep(), and the
 * caller's function stays stored here until the very end.
 */
#include "pimko/layout/Popup.h"

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/FullBackground.h"
#include "pimko/layout/popup/Inner.h"
#include "platform/Context.h"

namespace pimko {

using platform::Event;
namespace events = platform::events;

Popup::Popup() {
    name = "popup";
    bg = std::make_shared<FullBackground>();
    bg->name = "bg";
    bg->setAlpha(0);
    addChild(bg);
    inner = std::make_shared<Inner>();
    inner->name = "inner";
    addChild(inner);
    setVisible(false);
    // The root is known only while the popup is on the stage, so main is null at other times and
    // each use tests it.
    addEventListener(events::ADDED_TO_STAGE, [this](Event&) { main = dynamic_cast<PimkoMain*>(root()); });
    addEventListener(events::REMOVED_FROM_STAGE, [this](Event&) { main = nullptr; });
}

void Popup::show(std::optional<std::string> text, Callback slideout_cb,
                 std::shared_ptr<platform::DisplayObject> custom_content, Callback content_init_action) {
    if ((!text && !custom_content) || animating) return;
    animating = true;
    if (main) main->changeQuality(false);
    slideout_callback = std::move(slideout_cb);
    setVisible(true);
    bg->setAlpha(0);
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    platform::tweenTo(*bg, {{"alpha", DIM_ALPHA}}, FADE_TIME, Config::TWEEN_TYPE,
                      [weak, text = std::move(text), content = std::move(custom_content),
                       init = std::move(content_init_action)] {
                          auto self = std::static_pointer_cast<Popup>(weak.lock());
                          if (!self) return;
                          // The panel stores this callback and the popup owns the panel, so a
                          // strong pointer here would let the popup keep itself alive until the
                          // panel clears it.
                          std::weak_ptr<platform::DisplayObject> again = self;
                          self->inner->show(
                              text,
                              [again] {
                                  if (auto p = again.lock()) static_cast<Popup*>(p.get())->closingStep();
                              },
                              content, init);
                          // Cleared when the slide-in starts, not when it ends; from here hide()
                          // relies on isIn() to refuse an early close.
                          self->animating = false;
                      });
}

void Popup::hide(Event*) {
    if (animating || !visible() || !inner->isIn()) return;
    inner->hide();
    // Stays set through the slide-out and the fade that follows; closingStep() clears it.
    animating = true;
}

Popup& Popup::hideCloseButton() {
    inner->close->setVisible(false);
    return *this;
}

void Popup::closingStep() {
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    platform::tweenTo(*bg, {{"alpha", 0}}, FADE_TIME, Config::TWEEN_TYPE, [weak] {
        auto self = std::static_pointer_cast<Popup>(weak.lock());
        if (!self) return;
        self->setVisible(false);
        // The panel is a large picture and shows again only with the next
        // message: it waits in the symbol cache, within its budget.
        self->releasePictures();
        self->inner->close->setVisible(true);
        self->animating = false;
        // Taken out and nulled before the call, with animating already false, so the caller's
        // function may open the next message with show() and its new callback is not overwritten.
        Callback done = std::move(self->slideout_callback);
        self->slideout_callback = nullptr;
        if (done) {
            if (self->main) self->main->changeQuality(true);
            done();
        }
    });
}

void Popup::dumpPopup(nlohmann::json& j) const {
    // The panel clears both once it has slid out, so during the closing fade the entry reads
    // visible and busy with null text and content.
    const auto& text = inner->shownText();
    auto content = inner->shownContent();
    j = {{"visible", visible()},
         {"busy", animating},
         {"text", text ? nlohmann::json(*text) : nlohmann::json(nullptr)},
         {"content", content ? nlohmann::json(content->className()) : nlohmann::json(nullptr)}};
}

}  // namespace pimko

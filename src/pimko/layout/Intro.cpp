/*
 * Plays two credits in turn as one chain of timers and tweens, where each step is started by the
 * completion of the one before. Being added to the stage sets it off through begin(). Timers go
 * through after() and the last tween holds a weak pointer, so a step that comes due after the
 * object has gone does nothing.
 */
#include "pimko/layout/Intro.h"

#include "pimko/PimkoMain.h"
#include "pimko/layout/FullBackground.h"
#include "pimko/layout/intro/Link.h"
#include "pimko/layout/intro/Logo.h"
#include "platform/Context.h"

namespace pimko {

using platform::Context;

Intro::Intro() {
    name = "intro";
    mouseEnabled = false;
    mouseChildren = false;
    bg = std::make_shared<FullBackground>(0xFFF8E7);
    bg->name = "bg";
    addChild(bg);
    // Authored on the design stage: the marks above the middle, the strips below.
    qal_logo = std::make_shared<intro::Logo>("intro_qal_logo");
    qal_logo->name = "qal_logo";
    qal_logo->setY(110);
    vy_logo = std::make_shared<intro::Logo>("intro_vy_logo");
    vy_logo->name = "vy_logo";
    vy_logo->setY(110);
    qal_link = std::make_shared<intro::Link>("intro_qal_link", "Telewizja Kropka");
    qal_link->name = "qal_link";
    vy_link = std::make_shared<intro::Link>("intro_vy_link", "Studio Pimko");
    vy_link->name = "vy_link";
    addChild(qal_logo);
    addChild(vy_logo);
    addChild(qal_link);
    addChild(vy_link);
    addEventListener(platform::events::ADDED_TO_STAGE, [this](platform::Event&) { begin(); });
}

// The functions passed in capture a bare this, so the weak pointer is tested when the timer fires,
// before fn runs. It comes from weak_from_this(), which is empty inside the constructor, so call
// this only once a shared_ptr owns the object.
void Intro::after(int ms, std::function<void()> fn) {
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Context::current().scheduler().setTimeout(ms, [weak, fn] {
        if (weak.lock()) fn();
    });
}

void Intro::begin() {
    Context::current().stage().announceResize();
    after(FIRST_DELAY, [this] {
        qal_link->slideIn();
        // Only the logo carries the callback; the link runs beside it over the same slide time.
        // With 0.6 s slides the first pair is in at 2.1 s, leaves at 5.3 s, the second is in at
        // 6.5 s and leaves at 8.8 s.
        qal_logo->slideIn([this] {
            after(FIRST_HOLD, [this] {
                qal_link->slideOut();
                qal_logo->slideOut([this] {
                    vy_link->slideIn();
                    vy_logo->slideIn([this] {
                        after(SECOND_HOLD, [this] {
                            // Called before the second pair leaves, so the start-up runs while the
                            // backdrop is still opaque; the fade begins only when the logo has
                            // gone.
                            if (auto* main = dynamic_cast<PimkoMain*>(parent())) main->play();
                            vy_link->slideOut();
                            vy_logo->slideOut([this] {
                                std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
                                platform::tweenTo(*this, {{"alpha", 0}}, FADE_TIME, "easeOutQuart", [weak] {
                                    if (auto self = weak.lock()) {
                                        self->setVisible(false);
                                        // Shown once: its pictures are not kept.
                                        self->releasePictures();
                                    }
                                });
                            });
                        });
                    });
                });
            });
        });
    });
}

}  // namespace pimko

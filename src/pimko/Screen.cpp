/*
 * Fades screens in and out by alpha, runs the outro popup of the game screens and works out their
 * progress gain. A screen starts invisible at alpha 0; show makes it visible before its tween,
 * hide only takes it away after its own. In both, `before` runs ahead of the tween and `after`
 * once it has ended. showOutro and dropOutro share the counter outro_, and a popup callback acts
 * for the screen only while the number it captured is still the current one.
 */
#include "pimko/Screen.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/Popup.h"
#include "pimko/toolkit/mobile/HistoryManager.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"

namespace pimko {

Screen::Screen() {
    setVisible(false);
    setAlpha(0);
    stop();
}

// Null when the root of the tree is not the application object, so the callers here test the
// result before they use it.
PimkoMain* Screen::main() const { return dynamic_cast<PimkoMain*>(root()); }

void Screen::show(Callback after, Callback before) {
    setVisible(true);
    setAlpha(0);
    if (before) before();
    platform::tweenTo(*this, {{"alpha", 1.0}}, Config::TWEEN_TIME, Config::TWEEN_TYPE, [after] {
        if (after) after();
    });
}

void Screen::hide(Callback after, Callback before) {
    if (before) before();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    platform::tweenTo(*this, {{"alpha", 0.0}}, Config::TWEEN_TIME, Config::TWEEN_TYPE, [weak, after] {
        if (auto self = weak.lock()) {
            self->setVisible(false);
            // What a hidden screen showed waits in the symbol cache, within
            // its budget, not held at full size behind the next screen.
            self->releasePictures();
        }
        // Outside the check on `self`: the caller is told that the fade is over even when the
        // screen itself no longer exists.
        if (after) after();
    });
}

void GameScreen::show(Callback after, Callback before) {
    if (PimkoMain* m = main(); m && m->sfx) m->sfx->forceDayLoop();
    Screen::show(std::move(after), std::move(before));
}

std::string GameScreen::stateName(GameState s) {
    switch (s) {
        case GameState::intro: return "intro";
        case GameState::running: return "running";
        case GameState::paused: return "paused";
        case GameState::ended: return "ended";
        case GameState::hidden: break;
    }
    return "hidden";
}

void GameScreen::leaveForHome() {
    PimkoMain* m = main();
    if (!m) return;
    if (m->history && m->history->returnLast())
        m->history->back();
    else
        m->navigate("home", false);
}

void GameScreen::showOutro(const std::optional<std::string>& text, std::shared_ptr<platform::DisplayObject> content,
                           Callback closed) {
    PimkoMain* m = main();
    if (!m || !m->popup) return;
    const unsigned ticket = ++outro_;
    outroOpen_ = true;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    std::weak_ptr<platform::DisplayObject> popup = m->popup;
    auto current = [weak, ticket]() -> GameScreen* {
        auto self = std::static_pointer_cast<GameScreen>(weak.lock());
        return self && self->outro_ == ticket ? self.get() : nullptr;
    };
    m->popup->show(
        text,
        [current, closed] {
            GameScreen* self = current();
            if (!self) return;
            // Cleared before `closed` runs: if that leaves the screen and dropOutro follows, no
            // popup counts as open and none is hidden.
            self->outroOpen_ = false;
            if (closed) closed();
        },
        std::move(content),
        [current, popup] {
            // Left while the panel came in: it goes again at once.
            if (!current())
                if (auto p = std::static_pointer_cast<Popup>(popup.lock())) p->hide();
        });
}

void GameScreen::dropOutro() {
    // Raised before hide, so that the popup's close callback finds its ticket out of date and does
    // not run `closed`. With ticket 1 open, outro_ becomes 2 and current() gives null.
    ++outro_;
    if (!outroOpen_) return;
    outroOpen_ = false;
    // Open: it closes now; still coming in: its start hook closes it.
    if (PimkoMain* m = main(); m && m->popup) m->popup->hide();
}

void Screen::hardShow() {
    setVisible(true);
    setAlpha(1);
}

std::string Screen::state() const { return visible() ? "shown" : "hidden"; }

void Screen::dumpScreen(nlohmann::json& j) const { j["state"] = state(); }

double progressIncrement(double score, double maxScore, const std::vector<PointScaleRow>& scale) {
    if (scale.empty()) return 0;
    // Multiplied first, so that a whole score gives its halves exactly
    // (29 of 200 is 14.5 %, where 29 / 200 * 100 is 14.4999...).
    double percent = maxScore != 0 ? std::floor(score * 100 / maxScore + 0.5) : 0;
    // Both ends of a row count and the first match wins. The percentage is already whole, so rows
    // 0-14 and 15-100 leave no gap: 29 of 200 is 14.5, becomes 15 and takes the second row.
    for (const auto& row : scale)
        if (row.min <= percent && percent <= row.max) return row.add;
    return scale.front().add;
}

}  // namespace pimko

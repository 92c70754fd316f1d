#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {
class DisplayObject;
}

namespace pimko {

class PimkoMain;
class Countdown;

// A game's counting intro: the popup opens with the game's 3-2-1 panel and,
// once the count has run and the popup has closed, the game is called back.
// Dropped (the screen is left meanwhile), it stops its count, closes the
// popup at once or as soon as the panel is in, and calls nothing.
class CountdownIntro {
public:
    using Callback = std::function<void()>;

    // A new intro, before the screen fades in; an earlier one is forgotten.
    unsigned begin() { return ++intro_; }
    // After the fade-in: opens the popup for the intro `ticket`, unless it
    // was dropped since. `closed` runs only while `owner` lives.
    void open(PimkoMain& app, const std::string& symbol, std::weak_ptr<const void> owner, unsigned ticket,
              Callback closed);
    void drop();

private:
    unsigned intro_ = 0;
    std::weak_ptr<Countdown> countdown_;
    std::weak_ptr<platform::DisplayObject> popup_;
};

}  // namespace pimko

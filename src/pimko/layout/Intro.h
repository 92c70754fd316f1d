#pragma once
#include <memory>

#include "platform/display/Container.h"

namespace pimko {

class FullBackground;
namespace intro {
class Logo;
class Link;
}  // namespace intro

// The opening credits: the broadcaster's mark, then the studio's, over a
// backdrop; while the second leaves, the start-up goes on beneath.
class Intro : public platform::Container {
public:
    Intro();
    std::string className() const override { return "Intro"; }

    std::shared_ptr<FullBackground> bg;
    std::shared_ptr<intro::Logo> qal_logo, vy_logo;
    std::shared_ptr<intro::Link> qal_link, vy_link;

    static constexpr int FIRST_DELAY = 1500;
    static constexpr int FIRST_HOLD = 3200;
    static constexpr int SECOND_HOLD = 2300;
    static constexpr double FADE_TIME = 1;

private:
    void begin();
    // Runs fn after ms unless the credits are gone by then.
    void after(int ms, std::function<void()> fn);
};

}  // namespace pimko

#pragma once
#include <memory>
#include <string>

#include "pimko/toolkit/display/CircularProgressbar.h"
#include "pimko/toolkit/utils/Resizer.h"

namespace pimko {

// A round game button: its ring shows the game's stored progress as a
// pie-shaped window onto the full ring.
class CircularBtn : public CircularProgressbar {
public:
    // key: "catcher", "tickler", "memory" or "jumper".
    explicit CircularBtn(const std::string& key);
    std::string className() const override { return "CircularBtn"; }

    bool active = true;
    std::shared_ptr<platform::Container> filled_circle;

    void deactivate();
    void activate();
};

class HomeScreen;

// The row of game buttons; the tickle and memory buttons share the middle
// place, since one of them shows by day and the other by night.
class CenteredButtons : public Resizer {
public:
    CenteredButtons();
    std::string className() const override { return "CenteredButtons"; }

    std::shared_ptr<CircularBtn> btn_catcher, btn_tickler, btn_memory, btn_jumper;
    bool disabled = false;

    static constexpr int STAGGER = 800;

    void toggleButtons(bool on = true);
    void initAnimation(bool with_delay = false);

private:
    void gameTap(CircularBtn& button);
    void ticklerTap();
    HomeScreen* home() const;
    unsigned animation_ = 0;
};

}  // namespace pimko

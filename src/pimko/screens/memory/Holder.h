#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pimko/toolkit/utils/Resizer.h"

namespace pimko {
class GameScreen;
}

namespace pimko::memory {

class MemoryElement;

// The board: the cards in a grid, dealt a fresh set of letter pairs each
// game; it judges each pair turned and tells the screen.
class Holder : public Resizer {
public:
    static constexpr int COLUMNS = 4;
    static constexpr int ROWS = 4;
    // Wide enough apart that each card takes presses on 1.5 cm at a 5-inch
    // 1280x720 phone's density.
    static constexpr double GAP = 18;
    // Kept clear above and below the board on a wide, low stage.
    static constexpr double MARGIN = 14;
    static constexpr int WRONG_PAIR_DELAY = 500;

    Holder();
    std::string className() const override { return "Holder"; }

    void start();
    void reset();
    bool allGuessed() const { return guessed == pair_count; }
    void checkClickCount();
    void resetClickability();
    void checkPair(MemoryElement& card);

    // The cards, in the order of the layout.
    std::vector<std::shared_ptr<MemoryElement>> cards() const;
    std::shared_ptr<MemoryElement> currentActive() const { return current_active.lock(); }

    const int letter_count = 32;
    int pair_count = 0;
    int guessed = 0;
    bool canClick = true;
    int clickCount = 0;

private:
    void fitHeight();
    GameScreen* screen() const;
    void playSfx(const std::string& id) const;
    std::weak_ptr<MemoryElement> current_active;
    // Each reset starts a new game; a wrong pair's delay from an earlier one is dropped.
    unsigned game_ = 0;
};

}  // namespace pimko::memory

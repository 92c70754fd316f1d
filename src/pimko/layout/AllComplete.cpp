/*
 * Builds the panel from one picture and a mark on each game's badge, a tick or a to-do sign
 * depending on whether the game is in the given set. The default constructor only gathers that set
 * from the stored progress and hands it on.
 */
#include "pimko/layout/AllComplete.h"

#include "pimko/utils/Storage.h"
#include "platform/display/Bitmap.h"

namespace pimko {

namespace {
// Where each game's mark sits on its badge, in the panel's design pixels.
struct Badge {
    const char* game;
    double x, y;
};
constexpr Badge BADGES[] = {{"catcher", 134, 138}, {"tickler", 188, 270}, {"memory", 582, 138}, {"jumper", 528, 270}};

std::set<std::string> storedComplete() {
    std::set<std::string> done;
    // Complete means a progress of 1 or more: 0.99 leaves the game out.
    for (const Badge& b : BADGES)
        if (Storage::progress(b.game) >= 1) done.insert(b.game);
    return done;
}
}  // namespace

AllComplete::AllComplete() : AllComplete(storedComplete()) {}

AllComplete::AllComplete(const std::set<std::string>& complete) {
    name = "all_complete";
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol("all_complete"));
    for (const Badge& b : BADGES) {
        const bool done = complete.count(b.game) > 0;
        auto mark = platform::Bitmap::fromSymbol(done ? "all_complete_tick" : "all_complete_todo");
        mark->name = std::string(done ? "tick_" : "todo_") + b.game;
        mark->setPosition(b.x, b.y);
        addChild(mark);
    }
}

}  // namespace pimko

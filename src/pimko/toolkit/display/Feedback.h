#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Container.h"

namespace pimko {

// A short answer to a child's move, drawn where the move happened: a fan of
// sparkle stars, a puff of cloud, or a ring of stars round a picture that
// pops. It plays once, in well under half a second, takes no taps and then
// leaves the tree by itself. Its instance name says what it stands for
// ("catch_sparkle"), so a dump shows it while it plays.
class Burst : public platform::Container {
public:
    enum class Kind { sparkle, puff, ring };
    static constexpr double SECONDS = 0.45;

    Burst(std::string name, Kind kind);
    std::string className() const override { return "Burst"; }

    Kind kind() const { return kind_; }
    // A picture in the middle that swells and fades as the stars fly out,
    // sized in the units of the parent the burst is played in (a copy of the
    // letter picked up); its centre is put at the burst's origin.
    void setCore(std::shared_ptr<platform::DisplayObject> core);
    // How far it has played, 0 to 1.
    double progress() const { return t_; }
    // Shows it as it looks at `t` of its way, without playing: for pictures of it.
    void showAt(double t) { pose(t); }

    // Puts the burst into `parent` at (x, y) of the parent's coordinates and
    // starts it, sized as design pixels on the stage whatever the parent's
    // scale. A burst of the same name still playing there gives way.
    static void play(platform::Container& parent, std::shared_ptr<Burst> burst, double x, double y);

    void dumpExtra(nlohmann::json& j) const override;

private:
    struct Piece {
        std::shared_ptr<platform::Container> holder;
        double angle, reach, size, spin;
    };
    void addPiece(const std::string& symbol, double angle, double reach, double size, double spin);
    void pose(double t);
    void finish();

    Kind kind_;
    double t_ = 0;
    std::vector<Piece> pieces_;
    std::shared_ptr<platform::DisplayObject> core_;
    double coreBase_ = 1;  // the core's scale that undoes the burst's own
};

// Shakes `o` from side to side, `amplitude` in its parent's units, dying away
// over `seconds`, and leaves it where it was; `done` runs at the end.
// Stopped early by killTweensOf(o), it stays where that finds it.
void shake(platform::DisplayObject& o, double amplitude, double seconds, std::function<void()> done = nullptr);

}  // namespace pimko

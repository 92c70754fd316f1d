#pragma once
#include <memory>
#include <string>

#include <box2d/box2d.h>

#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/events/EventDispatcher.h"

namespace pimko {
class PimkoMain;
}

namespace pimko::jumper {

class B2DExport;
class Platform;

// The jumper's character: aimed like a slingshot (press, pull down and to
// a side, let go), launched upward and away from the sideways pull in four
// strength steps. Owns its dynamic body and chooses which pose is shown.
class Pimko : public platform::Container {
public:
    // The pose drawings share one canvas; the body box spans x 15..139.
    static constexpr double CANVAS_WIDTH = 154;
    static constexpr double CANVAS_HEIGHT = 192;
    static constexpr double BODY_CENTRE_X = 77;
    // Sideways pull (stage pixels, not scaled) below which a pull is straight.
    static constexpr double SIDE_DEADZONE = 40;
    static constexpr int MAX_STEP = 4;

    Pimko();
    ~Pimko() override;
    std::string className() const override { return "Pimko"; }

    std::shared_ptr<platform::Clip> idle, vertical, diagonal, flying, landing;

    PimkoMain* main = nullptr;
    bool pimko_down = false;
    platform::Point op, last_coords;
    std::unique_ptr<B2DExport> exported;
    b2Body* body = nullptr;
    int offset = 0;
    std::string type = "pimko";
    b2World* gworld = nullptr;
    std::string direction = "none";
    bool can_click = true;
    int mult = 20;

    void createBody(b2World& world, b2Vec2 position);
    void destroyBody();
    void recreate(Platform& platform);
    void recreateInPlace(Platform& platform);
    void resetClickability() { can_click = true; }
    void land();
    bool checkOut() const;

    // The world forgets the body without destroying it (the world is gone).
    void forgetWorld();

    // The pose shown: "idle", "vertical", "diagonal", "flying" or "landing".
    std::string pose() const;
    // Mirrored: drawn for a pull to the left or straight down.
    bool mirrored() const { return scaleX() < 0; }

    // The pull d = press point - pointer: the frame of the aiming clips.
    static int distanceToFrame(platform::Point d, int mult);
    // Strength steps (tx, ty) of a launch.
    static platform::Point translateDistance(platform::Point d, int mult);
    // The pull is long enough downward to launch.
    static bool launches(platform::Point r, int mult);

    // The canvas of the poses, whatever frame is shown.
    platform::Rect localBounds() const override;
    // A press anywhere on the canvas counts (small fingers).
    bool hitLocal(double lx, double ly, bool shape) const override;
    void dumpExtra(nlohmann::json& j) const override;

private:
    void added();
    void pimkoDown(platform::Event& e);
    void pimkoMove(platform::Event& e);
    void pimkoUp(platform::Event& e);
    void checkSide(platform::Point d);
    void distanceToVector(platform::Point t);
    void deactivateAll();
    platform::Clip& deactivateAllBut(platform::Clip& clip);
    void fadeIn();
    void reseat(Platform& platform, bool fade);
    void removeStageListeners();
    // Places the drawing over the body, mirrored or not.
    void placeArt();
    void setMirrored(bool on);
    void clearMagnet();

    std::shared_ptr<platform::Container> art_;
    platform::EventDispatcher::ListenerId moveListener_ = 0, upListener_ = 0;
};

}  // namespace pimko::jumper

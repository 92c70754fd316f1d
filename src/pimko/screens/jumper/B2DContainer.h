#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/events/EventDispatcher.h"

namespace platform {
class Bitmap;
}

namespace pimko {
class JumperScreen;
}

namespace pimko::jumper {

class B2DExport;
class BitmapLetter;
class Collider;
class Pimko;
class Platform;

// The jumper's world: the physics, the tower of 33 platforms with the 32
// letters, the character and the obstacles. Steps once a frame, moves the
// pictures to their bodies, finds pick-ups, falls and landings, and
// scrolls itself and the scenery pane after the character.
class B2DContainer : public platform::Container {
public:
    static constexpr int OBSTACLE_WINDOW = 3;
    // World units a second across the stage.
    static constexpr float OBSTACLE_SPEED = 3;

    B2DContainer();
    ~B2DContainer() override;
    std::string className() const override { return "B2DContainer"; }

    struct PlatformRecord {
        int x, y;
        double width;
        b2Body* body;
        std::shared_ptr<Platform> platform;
    };
    struct LetterRecord {
        int x, y;
        double width;
    };

    JumperScreen* jumper = nullptr;
    std::unique_ptr<B2DExport> exported;
    std::shared_ptr<Pimko> pimko;
    std::unique_ptr<b2World> world;
    b2Vec2 gravity{0, 0};
    std::unique_ptr<Collider> collider;
    std::vector<std::shared_ptr<Platform>> platforms;
    std::vector<std::shared_ptr<BitmapLetter>> letters;
    std::vector<std::shared_ptr<BitmapLetter>> scheduled_destroy;
    std::shared_ptr<Platform> last_platform;
    std::shared_ptr<Platform> next_platform;
    bool allow_letter_hittest = false;
    std::optional<b2Vec2> magnet;
    int minx = 200, maxx = 100;
    bool ended = false;
    // Stage pixels the start platform stands above where a 16:9 stage has
    // it (a wider stage lifts it to keep it on the stage). The magnet reads
    // heights as if it were not lifted, so that it pushes alike on every
    // stage; 0 on 16:9 and taller stages.
    double tower_shift = 0;

    // Obstacles.
    std::shared_ptr<platform::Container> kite_ud;
    b2Body* kite_body = nullptr;
    int kite_oy = 0;
    bool allow_kite = false;
    std::shared_ptr<platform::Bitmap> cloud_ud;
    b2Body* cloud_body = nullptr;
    std::shared_ptr<Platform> cloud_platform;
    bool allow_cloud = false;
    std::shared_ptr<platform::Container> rocket_ud;
    b2Body* rocket_body = nullptr;
    bool allow_rocket = false;
    std::vector<b2Body*> scheduled_destroy_other;

    void start();
    void setupPlatforms();
    PlatformRecord createPlatform(int y, int x = -1, bool passThrough = true);
    LetterRecord createLetter(const std::string& letter, int y, int x, double width);
    void pause();
    void resume();
    void end();
    void destroyLetter(b2Body* body);
    void scheduleToDestroy(std::shared_ptr<BitmapLetter> letter);
    void destroyAllLetters();

    bool running() const { return frameListener_ != 0; }
    int indexOf(const std::shared_ptr<Platform>& p) const;

    // One frame of the game (the frame handler).
    void update();
    // The platform notice.
    void setupLastPlaform(Platform& p);
    void contactFound(std::shared_ptr<BitmapLetter> letter);
    // The pick-up seen where it happens: "letter_burst" plays at the letter.
    void burstLetter(const BitmapLetter& letter);
    void checkObstacleMovement(const std::string& letter);
    void createObstacles(int k, const PlatformRecord& record, int spacing);

private:
    void setupMagnet(const std::shared_ptr<Platform>& p);
    int drawNx(int previous, const std::vector<int>& columns) const;
    void clearVars();
    void checkOut();
    // Moves an obstacle; answers the body it now has (the kite's is rebuilt at a turn).
    b2Body* moveObstacle(b2Body* body);
    void follow();
    void fall();
    void placePane(bool following);
    int stageW() const;
    int stageH() const;
    b2Body* obstacleBody(const char* key, platform::DisplayObject& picture, b2Vec2 velocity);
    void keepPimkoOnTop();

    platform::EventDispatcher::ListenerId frameListener_ = 0;
    // Timers of an earlier game find a later one and do nothing.
    unsigned game_ = 0;
};

}  // namespace pimko::jumper

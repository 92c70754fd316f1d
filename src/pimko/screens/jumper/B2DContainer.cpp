/*
 * Runs the jumping game's tower: a Box2D world, the platforms with their letters, the moving
 * obstacles and the scrolling. start() makes a new world, setupPlatforms() then fills it, and
 * update() runs on each frame event while not paused: it steps the world, picks up letters, copies
 * body positions to the pictures and scrolls. last_platform and next_platform mark the progress,
 * moved on by setupLastPlaform(). Things to be removed are queued and destroyed by checkOut() when
 * no loop is walking the bodies. Delayed callbacks compare game_ to see whether their game is
 * still the current one.
 */
#include "pimko/screens/jumper/B2DContainer.h"

#include <algorithm>
#include <cmath>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/JumperScreen.h"
#include "pimko/screens/jumper/B2DExport.h"
#include "pimko/screens/jumper/BitmapLetter.h"
#include "pimko/screens/jumper/Collider.h"
#include "pimko/screens/jumper/JumperConfig.h"
#include "pimko/screens/jumper/LettersData.h"
#include "pimko/screens/jumper/Pimko.h"
#include "pimko/screens/jumper/PacedClip.h"
#include "pimko/screens/jumper/Platform.h"
#include "pimko/screens/jumper/Scrollpane.h"
#include "pimko/toolkit/utils/MathExtended.h"
#include "pimko/toolkit/utils/Utilities.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/toolkit/physics/Units.h"
#include "pimko/toolkit/physics/WorldStep.h"
#include "pimko/toolkit/display/Feedback.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"

namespace pimko::jumper {

using platform::Context;
using platform::Event;
namespace events = platform::events;

namespace {
// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2; much of the tower lies at negative y.
int cut(double v) { return static_cast<int>(std::trunc(v)); }
float f(double v) { return static_cast<float>(v); }
}  // namespace

B2DContainer::B2DContainer() {
    name = "b2d";
    pimko = std::make_shared<Pimko>();
    addChild(pimko);
    addEventListener(events::ADDED_TO_STAGE, [this](Event&) { jumper = dynamic_cast<JumperScreen*>(parent()); });
}

B2DContainer::~B2DContainer() {
    // The bodies go with the world; nothing may point into it afterwards.
    if (pimko) pimko->forgetWorld();
    for (auto& p : platforms) p->body = nullptr;
}

// Off the stage the configured size stands in, so the layout can be worked out before this is
// added.
int B2DContainer::stageW() const {
    return stage() ? stage()->stageWidth() : Config::REAL_STAGE_WIDTH;
}
int B2DContainer::stageH() const {
    return stage() ? stage()->stageHeight() : Config::REAL_STAGE_HEIGHT;
}

int B2DContainer::indexOf(const std::shared_ptr<Platform>& p) const {
    auto it = std::find(platforms.begin(), platforms.end(), p);
    return it == platforms.end() ? -1 : static_cast<int>(it - platforms.begin());
}

void B2DContainer::start() {
    if (!exported) exported = std::make_unique<B2DExport>();
    // A world left running is cleared before it is replaced.
    if (world && !platforms.empty()) destroyAllLetters();
    // Every pointer into the old world is dropped here, before the assignment below frees that
    // world with its bodies.
    if (pimko->gworld == world.get()) pimko->forgetWorld();
    for (auto& p : platforms) p->body = nullptr;
    kite_body = cloud_body = rocket_body = nullptr;
    scheduled_destroy.clear();
    scheduled_destroy_other.clear();
    // From here on, timers and contact callbacks of the previous game no longer match and do
    // nothing.
    ++game_;
    // World y grows downward like the stage's, so a positive value pulls down.
    gravity = b2Vec2(0, 60);
    world = std::make_unique<b2World>(gravity);
    world->SetAllowSleeping(true);
    ended = false;
    collider = std::make_unique<Collider>();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    const unsigned game = game_;
    collider->platform_callback = [weak, game](Platform& p) {
        auto self = std::static_pointer_cast<B2DContainer>(weak.lock());
        if (self && self->game_ == game) self->setupLastPlaform(p);
    };
    // The world keeps only a plain pointer to its listener, so the collider is owned here and
    // replaced after the old world is gone.
    world->SetContactListener(collider.get());
    resume();
}

// Draws until the column differs from the previous one and lies within a third of the stage. At a
// width of 1280 and scale 1 the columns are 514, 194 and 834: neighbours are 320 apart and pass,
// while the outer two are 640 apart, over the limit of 426. So an outer column is followed by the
// middle one. The list must offer at least one such column, or the loop would not end.
int B2DContainer::drawNx(int previous, const std::vector<int>& columns) const {
    const double third = stageW() / 3.0;
    int x;
    do {
        x = Utilities::drawFromArray(columns).value_or(previous);
    } while (x == previous || std::abs(x - previous) > third);
    return x;
}

void B2DContainer::setupPlatforms() {
    if (!world) return;
    const double s = Config::SCALE_RATIO;
    const double w = stageW();
    const std::vector<int> columns{cut(w / 2 - 126 * s), cut(w / 4 - 126 * s), cut(3 * w / 4 - 126 * s)};
    const int spacing = cut(250 * s);
    // 90 design pixels above the bottom of a 16:9 stage; on a wider one
    // (20:9 phones) that keeps the start platform on the stage too.
    const int y0 = cut(std::min(630 * s, stageH() - 90 * s));
    // How far the tower was raised to fit: at scale 1 a stage 720 high gives y0 = 630 and a shift
    // of 0, one 576 high gives 486 and 144. Adding it to a y gives the height the same thing has
    // on a 16:9 stage.
    tower_shift = 630 * s - y0;
    // The start platform is index 0 and carries no letter.
    PlatformRecord prev = createPlatform(y0, columns[0], false);
    last_platform = prev.platform;
    // Centred on the start platform with the feet on its top edge.
    pimko->createBody(*world, b2Vec2(f(physics::toUnits(prev.x + prev.width / 2 - pimko->width() / 2)),
                                     f(physics::toUnits(y0 - pimko->height()))));
    // Letter k stands on platform k + 1, an offset that setupLastPlaform() and contactFound()
    // count on. Both lists must be empty before this runs. Each platform lies one spacing above
    // the last, so y falls as the tower rises.
    for (int k = 0; k < LettersData::COUNT; ++k) {
        int x = drawNx(prev.x, columns);
        PlatformRecord rec = createPlatform(prev.y - spacing, x, k != 0);
        createLetter(std::string(LettersData::alphabet[k]), rec.y, rec.x, rec.width);
        createObstacles(k, rec, spacing);
        prev = rec;
    }
    next_platform = platforms[1];
    keepPimkoOnTop();
}

B2DContainer::PlatformRecord B2DContainer::createPlatform(int y, int x, bool passThrough) {
    auto p = std::make_shared<Platform>(*this, static_cast<int>(platforms.size()));
    // An x of -1 asks for a random place within the side margins.
    if (x == -1) {
        const double s = Config::SCALE_RATIO;
        x = cut(MathExtended::randRange(minx * s, stageW() - p->width() - maxx * s));
    }
    p->setPosition(x, y);
    if (world) p->createBody(*world, passThrough);
    addChild(p);
    platforms.push_back(p);
    return {x, y, p->width(), p->body, p};
}

B2DContainer::LetterRecord B2DContainer::createLetter(const std::string& letter, int y, int x, double width) {
    auto l = std::make_shared<BitmapLetter>(letter);
    // Centred over the beam, 10 design pixels above it: a letter 60 wide on a beam 252 wide at x
    // 514 lands at 610.
    l->setPosition(cut(x + width / 2 - l->width() / 2), cut(y - 10 * Config::SCALE_RATIO - l->height()));
    addChild(l);
    letters.push_back(l);
    return {cut(l->x()), cut(l->y()), l->width()};
}

// Children added later are drawn in front, so Pimko is moved to the end after the tower is built.
void B2DContainer::keepPimkoOnTop() {
    if (pimko->parent() == this) setChildIndex(pimko, numChildren() - 1);
}

// Only the frame listener goes; the world keeps its state, and resume() carries on from there.
void B2DContainer::pause() {
    if (frameListener_) removeEventListener(events::ENTER_FRAME, frameListener_);
    frameListener_ = 0;
}

void B2DContainer::resume() {
    // One listener at most, as a second would step the world twice a frame.
    if (frameListener_ || !world) return;
    frameListener_ = addEventListener(events::ENTER_FRAME, [this](Event&) { update(); });
}

void B2DContainer::destroyLetter(b2Body* body) {
    if (world && body) world->DestroyBody(body);
}

void B2DContainer::scheduleToDestroy(std::shared_ptr<BitmapLetter> letter) {
    scheduled_destroy.push_back(std::move(letter));
}

void B2DContainer::update() {
    if (!world) return;
    physics::stepWorld(*world);
    world->ClearForces();

    // Pick-ups by overlap; the last letter ends the game.
    const auto snapshot = letters;
    // Walks a copy, because picking up the last letter can end the game and empty the list. A
    // pick-up turns allow_letter_hittest off, so the same pass does not take another letter.
    for (const auto& l : snapshot) {
        if (ended) break;
        if (allow_letter_hittest && pimko->hitTestObject(*l)) contactFound(l);
    }
    // The last letter is queued after the game has ended, so the queues are still worked off
    // before leaving.
    if (ended) return checkOut();

    // Magnet trigger, with heights in the tower (see tower_shift).
    if (next_platform && pimko->body) {
        // Compared as absolute values. Where the tower has passed above y = 0 the larger one is
        // higher up: feet at -150 over a beam at -120 give 150 > 120.
        const double cx = std::abs(pimko->x()), cy = std::abs(pimko->y() + pimko->height() + tower_shift);
        const double nx = std::abs(next_platform->x() + next_platform->width() / 2),
                     ny = std::abs(next_platform->y() + tower_shift);
        const double s = Config::SCALE_RATIO;
        if (!magnet && std::abs(cx - nx) < 200 * s && std::abs(cy - ny) < 100 * s && cy > ny &&
            last_platform != next_platform)
            setupMagnet(next_platform);
    }

    for (b2Body* b = world->GetBodyList(); b;) {
        // Read first, because moveObstacle() may destroy b and fall() may replace Pimko's body.
        // Box2D puts new bodies at the head of the list, so one made during this walk is not
        // visited in it.
        b2Body* next = b->GetNext();
        b = moveObstacle(b);
        if (!b) {
            b = next;
            continue;
        }
        if (auto* picture = Collider::pictureOf(b)) {
            const b2Vec2 p = b->GetPosition();
            picture->setY(physics::toStage(p.y));
            // Pimko's picture is drawn offset from its body; the offset is in world units, so it
            // is taken off before the conversion.
            picture->setX(physics::toStage(picture == pimko.get() ? p.x - pimko->offset : p.x));
        }
        if (b == pimko->body) {
            if (b->GetLinearVelocity().y > 0) pimko->land();
            if (pimko->checkOut()) fall();
            follow();
            // The magnet is set on the way down and kept until the body no longer falls. It then
            // gives a single push, through the centre of mass so that it adds no spin, and is used
            // up.
            if (magnet && pimko->body && pimko->body->GetLinearVelocity().y <= 0) {
                pimko->body->ApplyLinearImpulse(b2Vec2(f(magnet->x * 5), f(magnet->y * 5)),
                                                pimko->body->GetWorldCenter(), true);
                magnet.reset();
            }
        }
        b = next;
    }
    // Only after the walk, since destroying a queued body inside it could pull away the saved next
    // one.
    checkOut();
}

// Scrolls the background more slowly than the tower, in proportion to their heights. With a pane
// 2000 high, a tower 8000 high and y at 3000 the factor is 0.25 - 0.1, giving 450. While
// following, the limit is the pane's height less the stage's, so the pane still fills the stage;
// after a fall it is the full pane height.
void B2DContainer::placePane(bool following) {
    if (!jumper || !jumper->scrollpane) return;
    auto& pane = *jumper->scrollpane;
    const double ph = pane.height(), ch = height();
    // An empty container has no height to divide by.
    if (ch <= 0) return;
    double py = std::floor(y() * (ph / ch - 0.1));
    if (py < 0)
        py = 0;
    else if (following && py + stageH() >= ph)
        py = std::max(0.0, ph - stageH());
    else if (!following && py > ph)
        py = ph;
    pane.setY(py);
}

void B2DContainer::follow() {
    if (!last_platform) return;
    const double h = stageH();
    // Scrolls only while Pimko is in the upper half and his feet are above the last platform, so
    // the view stays put when he drops below it.
    if (pimko->y() < h / 2 && pimko->y() + pimko->height() < last_platform->y()) {
        // Puts him at mid-stage: at y -500 on a stage 720 high this gives 860, and -500 + 860 =
        // 360.
        setY(std::max(0.0, -pimko->y() + h / 2));
        placePane(true);
    }
}

void B2DContainer::fall() {
    if (!last_platform) return;
    // Read before recreate(), so that the view is worked out from where he fell. With leftY 300, a
    // height of 100 and a stage 720 high, y becomes -(300 - 100) + 360 = 160.
    const double leftY = pimko->y(), ph = pimko->height();
    pimko->recreate(*last_platform);
    setY(std::max(0, cut(-(leftY - ph) + stageH() / 2.0)));
    placePane(false);
    if (jumper) jumper->pointsChange(false);
}

void B2DContainer::setupMagnet(const std::shared_ptr<Platform>& p) {
    // Set only on the way down and never toward the platform he has already reached.
    if (pimko->direction != "down" || p == last_platform) return;
    const double tolerance = 20 * Config::SCALE_RATIO;
    const int centre = cut(p->x() + p->width() / 2);
    const double x = pimko->x();
    // With a centre at 640 and scale 1, an x up to 620 gives 640, one from 660 gives -640, and
    // between them there is no sideways push. The amount follows the centre, not the distance to
    // it.
    double push = 0;
    if (x <= centre - tolerance)
        push = centre;
    else if (x >= centre + tolerance)
        push = -centre;
    magnet = b2Vec2(f(physics::toUnits(push)), f(physics::toUnits(-(p->y() + tower_shift))));
}

// Decides what touching platform P means for the progress. Both the contact callback and the timer
// of a pick-up come here, so the outcome depends only on the present state: whether P is the
// platform directly after the last one, whether the feet are level with its top or lower, and
// whether its letter has been collected.
void B2DContainer::setupLastPlaform(Platform& P) {
    if (!last_platform) return;
    const int iP = indexOf(std::static_pointer_cast<Platform>(P.shared_from_this()));
    // Leaves out the start platform, which has no letter, and a platform no longer in the list; it
    // also keeps the index iP - 1 below within the letters.
    if (iP < 1 || iP - 1 >= static_cast<int>(letters.size())) return;
    const int iL = indexOf(last_platform);
    const bool isLast = &P == last_platform.get();
    const bool consecutive = iP - iL == 1;
    const bool reached = pimko->y() + pimko->height() >= P.y();
    const bool collected = letters[iP - 1]->collected;
    // The next platform, with its letter taken: it becomes the last one, and the one above it, if
    // there is one, is opened for picking up.
    if (!isLast && collected && reached && consecutive) {
        pimko->resetClickability();
        last_platform->_masked();
        last_platform = platforms[iP];
        if (iP + 1 < static_cast<int>(platforms.size())) {
            next_platform = platforms[iP + 1];
            next_platform->_unmasked();
            allow_letter_hittest = true;
        }
    } else if (!isLast && !collected && reached && consecutive) {
        // The next platform is reached but its letter is still there, so picking up is allowed and
        // the progress stays.
        pimko->resetClickability();
        allow_letter_hittest = true;
    } else if (isLast) {
        pimko->resetClickability();
        allow_letter_hittest = false;
    } else {
        // A platform out of turn, or one not reached yet: no pick-up, and a waiting magnet is
        // dropped.
        allow_letter_hittest = false;
        magnet.reset();
    }
}

void B2DContainer::contactFound(std::shared_ptr<BitmapLetter> letter) {
    // Held by value: the last letter ends the game, which empties the list.
    if (letter->collected) return;
    auto it = std::find(letters.begin(), letters.end(), letter);
    if (it == letters.end()) return;
    const int i = static_cast<int>(it - letters.begin());
    PimkoMain* app = dynamic_cast<PimkoMain*>(root());
    if (i == LettersData::COUNT - 1) {
        if (app && app->sfx) app->sfx->playAppSfx("win");
        if (jumper) jumper->endGame();
    }
    // Off until setupLastPlaform() allows the next pick-up, so staying over the letter does not
    // count again.
    allow_letter_hittest = false;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    const unsigned game = game_;
    auto& scheduler = Context::current().scheduler();
    // Copied, because the letter itself is queued for destruction before the timer fires.
    const std::string text = letter->letter;
    // Fires after the 50 timer below, so Pimko's body has been remade before the progress moves
    // on. Letter i belongs to platform i + 1.
    scheduler.setTimeout(100, [weak, game, i, text] {
        auto self = std::static_pointer_cast<B2DContainer>(weak.lock());
        if (!self || self->ended || self->game_ != game) return;
        if (i + 1 < static_cast<int>(self->platforms.size())) self->setupLastPlaform(*self->platforms[i + 1]);
        self->checkObstacleMovement(text);
    });
    if (jumper) jumper->pointsChange(true);
    // Once the game has ended the children have been cleared away, and a burst would be added to
    // the emptied container.
    if (!ended) burstLetter(*letter);
    scheduleToDestroy(letter);
    scheduler.setTimeout(50, [weak, game] {
        auto self = std::static_pointer_cast<B2DContainer>(weak.lock());
        if (!self || self->game_ != game) return;
        self->magnet.reset();
        if (!self->ended && self->last_platform) self->pimko->recreateInPlace(*self->last_platform);
    });
}

// Works on a copy at the same scale, since the collected letter is removed at the end of the frame
// while the burst goes on.
void B2DContainer::burstLetter(const BitmapLetter& letter) {
    // Stars, and a copy of the letter swelling away in its own colour.
    auto glyph = std::make_shared<BitmapLetter>(letter.letter);
    glyph->name = "glyph";
    glyph->setScale(letter.scaleX());
    auto burst = std::make_shared<Burst>("letter_burst", Burst::Kind::ring);
    burst->setCore(glyph);
    Burst::play(*this, burst, letter.x() + letter.width() / 2, letter.y() + letter.height() / 2);
}

void B2DContainer::checkOut() {
    // The queues are moved out before they are worked off, so anything queued meanwhile waits for
    // the next call and does not disturb the loop.
    auto letters_out = std::move(scheduled_destroy);
    scheduled_destroy.clear();
    for (auto& l : letters_out) l->destroy(false);
    auto bodies = std::move(scheduled_destroy_other);
    scheduled_destroy_other.clear();
    for (b2Body* b : bodies) {
        // The picture is found through the body, so it must be taken off before the body is
        // destroyed. Below, the old address is only compared, to clear the member that held it.
        if (auto* picture = Collider::pictureOf(b); picture && picture->parent() == this) removeChild(picture);
        if (world) world->DestroyBody(b);
        if (b == kite_body) kite_body = nullptr;
        if (b == cloud_body) cloud_body = nullptr;
        if (b == rocket_body) rocket_body = nullptr;
    }
}

void B2DContainer::end() {
    ended = true;
    // The lists are emptied only after their items have been destroyed one by one. The world
    // itself stays until start() replaces it.
    destroyAllLetters();
    clearVars();
    pause();
}

void B2DContainer::destroyAllLetters() {
    for (auto& l : letters) l->destroy(true);
    letters.clear();
    for (auto& p : platforms) p->destroy();
    platforms.clear();
    // Tweens are stopped before the children go, on a copy of the list, so that changes to the
    // real one cannot upset the loop.
    for (auto& c : std::vector<platform::DisplayObjectPtr>(children())) platform::killTweensOf(*c);
    removeChildren();
    // Pimko is kept from game to game and so returns as the only child.
    addChild(pimko);
    if (world) pimko->destroyBody();
}

void B2DContainer::clearVars() {
    platforms.clear();
    letters.clear();
    scheduled_destroy.clear();
    ended = true;
    // Without this an obstacle would count as already running in the next game and would not be
    // started.
    allow_kite = allow_cloud = allow_rocket = false;
    scheduled_destroy_other.clear();
    magnet.reset();
}

// Obstacles.

void B2DContainer::createObstacles(int k, const PlatformRecord& record, int spacing) {
    // Three letters each bring an obstacle. Only its picture is made here and placed;
    // checkObstacleMovement() gives it a body and adds it to the stage when the player comes near.
    const std::string_view L = LettersData::alphabet[k];
    const double s = Config::SCALE_RATIO;
    if (L == JumperConfig::CLOUD_LETTER) {
        cloud_ud = platform::Bitmap::fromSymbol("jumper_obstacle_cloud");
        cloud_ud->smoothing = true;
        cloud_ud->setScale(s);
        cloud_ud->name = "obstacle_cloud";
        // Platform k is the one below this letter's own beam, which is k + 1; moveObstacle()
        // swings the cloud around it.
        cloud_platform = platforms[k];
        // Just left of L's beam, as far at every scale.
        cloud_ud->setX(record.x - cloud_ud->localBounds().w * s);
        // Half a spacing below the beam, midway to the platform underneath: a beam at 130 with a
        // spacing of 250 puts the cloud's middle at 255.
        cloud_ud->setY(record.y + spacing / 2.0 - cloud_ud->height() / 2);
    } else if (L == JumperConfig::ROCKET_LETTER) {
        // Drawn pointing up with its top-left corner as origin; turned about
        // its middle, where the rocket's body is centred.
        rocket_ud = std::make_shared<platform::Container>();
        auto clip = std::make_shared<PacedClip>("rakieta", 3);
        const platform::Rect r = clip->localBounds();
        clip->setPosition(-r.w / 2, -r.h / 2);
        rocket_ud->addChild(clip);
        rocket_ud->setScale(s);
        rocket_ud->setRotation(90);
        rocket_ud->name = "obstacle_rocket";
        rocket_ud->setPosition(0, record.y + spacing / 2.0);
    } else if (L == JumperConfig::KITE_LETTER) {
        kite_ud = std::make_shared<platform::Container>();
        auto bird = std::make_shared<platform::Clip>("falcon");
        bird->play();
        kite_ud->addChild(bird);
        kite_ud->setCacheAsBitmap(true);
        kite_ud->setScale(s);
        // Faces the other way in the same place (moved in its own, unscaled pixels).
        bird->setScaleX(-1);
        bird->setX(bird->localBounds().w);
        kite_ud->name = "obstacle_kite";
        kite_ud->setPosition(0, record.y + spacing / 2.0 - kite_ud->height() / 2);
        // The height about which moveObstacle() lets it bob.
        kite_oy = cut(kite_ud->y());
    }
}

b2Body* B2DContainer::obstacleBody(const char* key, platform::DisplayObject& picture, b2Vec2 velocity) {
    // A kinematic body moves by its set velocity alone, untouched by gravity or by what it hits.
    // The picture goes along as its user data, which pictureOf() reads back.
    b2Body* b = exported->createBody(key, *world, b2_kinematicBody, &picture);
    if (!b) return nullptr;
    b->SetTransform(b2Vec2(f(physics::toUnits(picture.x())), f(physics::toUnits(picture.y()))), 0);
    b->SetLinearVelocity(velocity);
    return b;
}

void B2DContainer::checkObstacleMovement(const std::string& letter) {
    if (!world) return;
    const int i = LettersData::indexOf(letter);
    const float v = OBSTACLE_SPEED;
    struct Obstacle {
        std::string_view letter;
        const char* key;
        platform::DisplayObjectPtr picture;
        // References, so that setting body and active below changes the container's own members.
        b2Body*& body;
        bool& active;
        b2Vec2 velocity;
    };
    Obstacle obstacles[] = {
        {JumperConfig::KITE_LETTER, "falcon", kite_ud, kite_body, allow_kite, b2Vec2(v, 1)},
        {JumperConfig::CLOUD_LETTER, "jumper_obstacle_cloud", cloud_ud, cloud_body, allow_cloud, b2Vec2(v, 0)},
        {JumperConfig::ROCKET_LETTER, "rocket", rocket_ud, rocket_body, allow_rocket, b2Vec2(v, 0)},
    };
    for (auto& o : obstacles) {
        const int iX = LettersData::indexOf(o.letter);
        if (!o.picture) continue;
        // An obstacle starts shortly before its letter and stays for a while after it. With a
        // window of 3 and its letter at index 10 it starts on collecting 7, 8 or 9 and leaves from
        // 13 on; in between nothing changes. The active flag prevents a second body.
        if (iX - OBSTACLE_WINDOW <= i && i < iX && !o.active) {
            o.body = obstacleBody(o.key, *o.picture, o.velocity);
            addChild(o.picture);
            o.active = true;
        } else if (i >= iX + OBSTACLE_WINDOW && o.active) {
            o.active = false;
            if (o.body) scheduled_destroy_other.push_back(o.body);
        }
    }
}

// Steers an obstacle and returns the body that update() should go on with: the same one, the
// kite's replacement, or null if none could be made. Bodies without a picture, and Pimko's, come
// back unchanged.
b2Body* B2DContainer::moveObstacle(b2Body* b) {
    platform::DisplayObject* ud = Collider::pictureOf(b);
    if (!ud) return b;
    const double s = Config::SCALE_RATIO;
    const double w = stageW();
    if (ud->name == "obstacle_cloud" && allow_cloud && cloud_platform) {
        const double cw = ud->width();
        // Drawn anew on each call, so the turning points vary: a cloud 200 wide at scale 1 gets a
        // reach between 100 and 300 beyond the platform.
        const int r = cut(MathExtended::randRange(cw - 100 * s, cw + 100 * s));
        const double right = cloud_platform->x() + cloud_platform->width() + r;
        const double left = cloud_platform->x() - r;
        if (ud->x() + cw > right)
            b->SetLinearVelocity(b2Vec2(-OBSTACLE_SPEED, 0));
        else if (ud->x() < left)
            b->SetLinearVelocity(b2Vec2(OBSTACLE_SPEED, 0));
    } else if (ud->name == "obstacle_rocket" && allow_rocket) {
        // The rocket's origin is its middle, so at a full width past the edge it is out of view
        // and can be turned round unseen.
        if (ud->x() - ud->width() > w) {
            ud->setRotation(-90);
            b->SetLinearVelocity(b2Vec2(-OBSTACLE_SPEED, 0));
        } else if (ud->x() + ud->width() < 0) {
            ud->setRotation(90);
            b->SetLinearVelocity(b2Vec2(OBSTACLE_SPEED, 0));
        }
    } else if (ud->name == "obstacle_kite" && allow_kite) {
        // Within this band the vertical speed is left alone; past either end it is set back toward
        // kite_oy, with the sideways speed kept.
        const int d = cut(10 * s);
        const float vx = b->GetLinearVelocity().x;
        if (ud->y() < kite_oy - d)
            b->SetLinearVelocity(b2Vec2(vx, 0.5f));
        else if (ud->y() > kite_oy + d)
            b->SetLinearVelocity(b2Vec2(vx, -0.5f));
        float turn = 0;
        if (ud->x() - ud->width() > w)
            turn = -OBSTACLE_SPEED;
        else if (ud->x() + ud->width() < 0)
            turn = OBSTACLE_SPEED;
        if (turn != 0) {
            // At an edge the body is replaced, starting from the picture's position, and kite_body
            // must follow it. A body queued for destruction does not get here, because allow_kite
            // is switched off before it is queued.
            world->DestroyBody(b);
            kite_body = b = obstacleBody("falcon", *ud, b2Vec2(turn, 1));
        }
    }
    return b;
}

}  // namespace pimko::jumper

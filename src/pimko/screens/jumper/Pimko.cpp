/*
 * Turns a press, drag and release into a slingshot jump of a Box2D body and picks the pose clip
 * that shows it. A press hooks the stage's move and release events; moves choose the pose, its
 * frame and the facing; a release unhooks them and, if the pull is long enough, starts the flying
 * pose and applies an impulse. A jump moves nothing until createBody has run, and reseat swaps in
 * a new body on a beam. The world owns the body, so the pointers here must be cleared when that
 * world goes.
 */
#include "pimko/screens/jumper/Pimko.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/B2DExport.h"
#include "pimko/screens/jumper/PacedClip.h"
#include "pimko/screens/jumper/Platform.h"
#include "pimko/toolkit/physics/Units.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"

namespace pimko::jumper {

using platform::Context;
using platform::Event;
using platform::Point;
namespace events = platform::events;

namespace {
// Halves toward positive infinity (-2.5 gives -2).
double roundHalfUp(double v) { return std::floor(v + 0.5); }

// `hold`: frame events each drawn frame stays; the aiming poses keep one
// drawn frame per timeline frame, frame n for pull step n.
std::shared_ptr<platform::Clip> poseClip(const std::string& symbol, const char* field, int hold = 1) {
    std::shared_ptr<platform::Clip> c = hold > 1 ? std::make_shared<PacedClip>(symbol, hold)
                                                 : std::make_shared<platform::Clip>(symbol);
    c->name = field;
    // Puts the middle of the canvas on the origin of art_, the point that placeArt positions and
    // localBounds measures from.
    c->setX(-Pimko::CANVAS_WIDTH / 2);
    c->gotoAndStop(1);
    c->setVisible(false);
    return c;
}
}  // namespace

Pimko::Pimko() {
    name = "pimko";
    mouseChildren = false;
    buttonMode = true;
    touchTarget = true;
    art_ = std::make_shared<platform::Container>();
    art_->name = "art";
    idle = poseClip("jumper_pimko_idle", "idle", 4);
    vertical = poseClip("jumper_pimko_vertical", "vertical");
    diagonal = poseClip("jumper_pimko_diagonal", "diagonal");
    flying = poseClip("jumper_pimko_flying", "flying", 3);
    landing = poseClip("jumper_pimko_landing", "landing");
    for (auto* c : {&idle, &vertical, &diagonal, &flying, &landing}) art_->addChild(*c);
    addChild(art_);
    setVisible(false);
    // Played once: its last frame stands again.
    if (landing->totalFrames() > 1) landing->addFrameScript(landing->totalFrames(), [this] { deactivateAll(); });
    addEventListener(events::ADDED_TO_STAGE, [this](Event&) { added(); });
    addEventListener(events::MOUSE_DOWN, [this](Event& e) { pimkoDown(e); });
    placeArt();
}

Pimko::~Pimko() {
    removeStageListeners();
    // The world owns the body; it is destroyed with the world.
    body = nullptr;
}

void Pimko::added() {
    main = dynamic_cast<PimkoMain*>(root());
    deactivateAll();
    setScaleX(Config::SCALE_RATIO);
    setScaleY(Config::SCALE_RATIO);
    // The test for the initial 20 keeps a second arrival on the stage from scaling twice: at a
    // ratio of 1.5 it becomes 30 and stays there.
    if (mult == 20) mult = static_cast<int>(20 * Config::SCALE_RATIO);
    placeArt();
}

void Pimko::placeArt() {
    // The registration point is `offset` world units left of the body's
    // origin; the drawing goes over the body box whichever way it faces.
    double sx = scaleX();
    if (sx == 0) return;
    double s = std::abs(sx);
    double offPx = physics::toStage(-offset);
    // Dividing by the signed scale cancels the mirror. With s = 1 and offset 0, x is 77 unmirrored
    // and -77 mirrored, and both put the drawing's middle 77 pixels right of the registration
    // point.
    art_->setX((BODY_CENTRE_X * s - offPx) / sx);
}

platform::Rect Pimko::localBounds() const {
    return {art_->x() - CANVAS_WIDTH / 2, 0, CANVAS_WIDTH, CANVAS_HEIGHT};
}

bool Pimko::hitLocal(double lx, double ly, bool) const {
    if (!visible()) return false;
    platform::Rect r = localBounds();
    return lx >= r.x && lx <= r.x + r.w && ly >= r.y && ly <= r.y + r.h;
}

void Pimko::deactivateAll() {
    for (auto* c : {&vertical, &diagonal, &flying, &landing}) {
        (*c)->gotoAndStop(1);
        (*c)->setVisible(false);
    }
    idle->setVisible(true);
    idle->gotoAndStop(1);
    // Standing still it breathes and blinks.
    if (idle->totalFrames() > 1) idle->play();
}

// Leaves the chosen clip stopped on frame 1; the caller starts it if it should play.
platform::Clip& Pimko::deactivateAllBut(platform::Clip& clip) {
    for (auto* c : {&idle, &vertical, &diagonal, &flying, &landing}) {
        (*c)->gotoAndStop(1);
        (*c)->setVisible(false);
    }
    clip.setVisible(true);
    return clip;
}

std::string Pimko::pose() const {
    if (flying->visible()) return "flying";
    if (landing->visible()) return "landing";
    if (diagonal->visible()) return "diagonal";
    if (vertical->visible()) return "vertical";
    return "idle";
}

void Pimko::clearMagnet() {
    if (auto* world = dynamic_cast<B2DContainer*>(parent())) world->magnet.reset();
}

void Pimko::removeStageListeners() {
    // The destructor comes through here too, possibly after the context has gone. An id of 0 means
    // no listener is registered.
    if (!Context::exists()) return;
    auto& stage = Context::current().stage();
    if (moveListener_) stage.removeEventListener(events::MOUSE_MOVE, moveListener_);
    if (upListener_) stage.removeEventListener(events::MOUSE_UP, upListener_);
    moveListener_ = upListener_ = 0;
}

void Pimko::pimkoDown(Event& e) {
    // A body with no vertical speed counts as standing, so a press drops any leftover pose and
    // allows aiming again before the checks below.
    if (body && body->GetLinearVelocity().y == 0) {
        deactivateAll();
        can_click = true;
    }
    if (flying->visible() || landing->visible() || !can_click || pimko_down) return;
    op = last_coords = Point{e.stageX, e.stageY};
    pimko_down = true;
    idle->gotoAndStop(1);
    auto& stage = Context::current().stage();
    // Clears old listeners before their ids are overwritten. The new ones sit on the stage, so the
    // drag goes on when the pointer leaves the canvas.
    removeStageListeners();
    moveListener_ = stage.addEventListener(events::MOUSE_MOVE, [this](Event& ev) { pimkoMove(ev); });
    upListener_ = stage.addEventListener(events::MOUSE_UP, [this](Event& ev) { pimkoUp(ev); });
    clearMagnet();
}

// A pointer below the press point makes d.y negative. With mult 20, a pull of 50 down is -2.5,
// rounds to -2 and gives step 2; 200 down is capped at 4.
int Pimko::distanceToFrame(Point d, int mult) {
    if (d.y >= 0 || mult <= 0) return 0;
    return static_cast<int>(std::min<double>(MAX_STEP, std::abs(roundHalfUp(d.y / mult))));
}

Point Pimko::translateDistance(Point d, int mult) {
    Point t{0, static_cast<double>(distanceToFrame(d, mult))};
    if (std::abs(d.x) >= SIDE_DEADZONE && mult > 0) {
        // Sideways steps count from the edge of the dead zone. With mult 20, d.x = -90 leaves 50,
        // or 2.5, which rounds up to 3 because it is positive here, so t.x is -3.
        double steps = std::min<double>(MAX_STEP, std::abs(roundHalfUp((std::abs(d.x) - SIDE_DEADZONE) / mult)));
        t.x = d.x < 0 ? -steps : steps;
    }
    return t;
}

// With mult 20, a pull of 20 down launches and 19 does not, however far it goes sideways.
bool Pimko::launches(Point r, int mult) { return !(r.y > -mult || (r.x == 0 && r.y == 0)); }

void Pimko::pimkoMove(Event& e) {
    if (!pimko_down) return;
    Point d{op.x - e.stageX, op.y - e.stageY};
    idle->setVisible(false);
    bool side = std::abs(d.x) > SIDE_DEADZONE;
    diagonal->setVisible(side);
    vertical->setVisible(!side);
    // Timeline frames start at 1, so step 0 still shows the first. Both aiming clips get the same
    // frame, which keeps the strength shown when the pull crosses the dead zone.
    int frame = std::max(1, distanceToFrame(d, mult));
    vertical->gotoAndStop(frame);
    diagonal->gotoAndStop(frame);
    checkSide(d);
}

void Pimko::checkSide(Point d) {
    // A negative d.x is a pull to the right and wants a positive scale; a pull to the left or
    // straight down wants the mirror. The flip happens only when the current sign disagrees.
    int side = d.x < 0 ? 1 : -1;
    if ((scaleX() > 0 && side == -1) || (scaleX() < 0 && side == 1)) setMirrored(!mirrored());
}

void Pimko::setMirrored(bool on) {
    double s = std::abs(scaleX());
    setScaleX(on ? -s : s);
    // The art's position depends on the sign of the scale, so it has to be worked out again after
    // a flip.
    placeArt();
}

void Pimko::pimkoUp(Event& e) {
    if (!pimko_down) return;
    pimko_down = false;
    removeStageListeners();
    Point r{op.x - e.stageX, op.y - e.stageY};
    if (!launches(r, mult)) return;
    deactivateAllBut(*flying);
    if (flying->totalFrames() > 1) flying->play();
    if (main && main->sfx) main->sfx->playJumperSfx("jump");
    distanceToVector(translateDistance(r, mult));
}

void Pimko::distanceToVector(Point t) {
    can_click = false;
    if (!body) return;
    // Scaling by mass makes the change in speed the same for any body. Four steps up give 120 *
    // 2.5 * 4 / 32 = 37.5 units per second, four sideways 7.5. Negative y is up, and pushing at
    // the centre of mass adds no spin.
    double k = body->GetMass() * 120;
    b2Vec2 impulse(static_cast<float>(k * 0.5 * t.x / 32), static_cast<float>(k * 2.5 * -t.y / 32));
    body->ApplyLinearImpulse(impulse, body->GetWorldCenter(), true);
}

void Pimko::createBody(b2World& world, b2Vec2 position) {
    // Runs for the first body alone; later ones reuse the templates and the offset. The art is
    // placed again because the offset has just changed.
    if (!exported) {
        exported = std::make_unique<B2DExport>();
        // In whole world units, from the width as designed.
        offset = static_cast<int>(std::trunc((-width() / Config::SCALE_RATIO / 2 - 10) / Config::PTM_RATIO));
        placeArt();
    }
    if (!gworld) gworld = &world;
    body = exported->createBody("pimko", *gworld, b2_dynamicBody, this);
    if (body) {
        body->SetFixedRotation(true);
        body->SetTransform(position, 0);
    }
    can_click = true;
    setVisible(true);
}

void Pimko::destroyBody() {
    if (body && gworld) gworld->DestroyBody(body);
    body = nullptr;
    gworld = nullptr;
    setVisible(false);
}

void Pimko::forgetWorld() {
    body = nullptr;
    gworld = nullptr;
}

void Pimko::reseat(Platform& p, bool fade) {
    if (!gworld) return;
    if (body) gworld->DestroyBody(body);
    body = nullptr;
    direction = "none";
    clearMagnet();
    const double s = Config::SCALE_RATIO;
    // Centres the character over the beam and sets its bottom edge 5 design pixels below the
    // beam's top.
    b2Vec2 seat(static_cast<float>(physics::toUnits(p.x() + p.width() / 2 - width() / 2)),
                static_cast<float>(physics::toUnits(p.y() - height() + 5 * s)));
    createBody(*gworld, seat);
    idle->setVisible(true);
    if (fade) setAlpha(0);
    deactivateAll();
    if (fade) fadeIn();
}

void Pimko::recreate(Platform& p) { reseat(p, true); }
void Pimko::recreateInPlace(Platform& p) { reseat(p, false); }

void Pimko::fadeIn() { platform::tweenTo(*this, {{"alpha", 1.0}}, 0.8); }

void Pimko::land() {
    // A landing counts only during a flight, so other calls leave the pose alone. A landing clip
    // of one frame has no end script to bring back idle, so that case goes there directly.
    if (!flying->visible()) return;
    if (landing->totalFrames() <= 1) return deactivateAll();
    deactivateAllBut(*landing).gotoAndPlay(1);
}

bool Pimko::checkOut() const {
    auto* s = stage();
    if (!body || !s) return false;
    // The registration point is the top of the canvas, so going below means the whole canvas has
    // left the stage. Leaving through the top does not count.
    Point p = localToGlobal({0, 0});
    return p.y > s->stageHeight() || p.x < 0 || p.x > s->stageWidth();
}

void Pimko::dumpExtra(nlohmann::json& j) const {
    j["pose"] = pose();
    j["direction"] = direction;
    j["can_click"] = can_click;
}

}  // namespace pimko::jumper

/*
 * Decides at the start of a platform contact whether it is a landing or a pass from below, and
 * stores the answer in platform_contact. That one flag is shared by all contacts: PreSolve applies
 * it on each step, and PostSolve reports a platform contact only while it is set. Bodies are told
 * apart by the display object they carry.
 */
#include "pimko/screens/jumper/Collider.h"

#include "pimko/screens/jumper/Pimko.h"
#include "pimko/screens/jumper/Platform.h"
#include "pimko/toolkit/physics/BodyTemplates.h"
#include "platform/Context.h"

namespace pimko::jumper {

platform::DisplayObject* Collider::pictureOf(const b2Body* body) {
    return physics::displayObjectOf(body);
}

bool Collider::isObstacle(const b2Body* body) {
    auto* o = pictureOf(body);
    return o && (o->name == "obstacle_cloud" || o->name == "obstacle_rocket" || o->name == "obstacle_kite");
}

// A body without a picture gives nullptr here, since dynamic_cast passes null through.
Platform* Collider::platformOf(const b2Body* body) {
    auto* p = dynamic_cast<Platform*>(pictureOf(body));
    return p && p->type == "platform" ? p : nullptr;
}

Pimko* Collider::pimkoOf(const b2Body* body) {
    auto* p = dynamic_cast<Pimko*>(pictureOf(body));
    return p && p->type == "pimko" ? p : nullptr;
}

void Collider::BeginContact(b2Contact* contact) {
    b2Body* a = contact->GetFixtureA()->GetBody();
    b2Body* b = contact->GetFixtureB()->GetBody();
    if (isObstacle(a) || isObstacle(b)) return;
    if (!platformOf(a) && !platformOf(b)) return;
    b2Body* c = pimkoOf(a) ? a : b;
    b2Body* p = c == a ? b : a;
    Pimko* pimko = pimkoOf(c);
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    const int points = contact->GetManifold()->pointCount;
    for (int i = 0; i < points; ++i) {
        const b2Vec2 pt = wm.points[i];
        // Velocity relative to the platform, in its own axes, so a moving platform is judged
        // correctly. With y growing downwards, 5 is a landing and -3 a pass from below. At 0.4 the
        // place decides: the beam's top edge at 2 / 32 = 0.06 is within UPPER_PART, its bottom at
        // 27 / 32 = 0.84 is not.
        b2Vec2 rel = c->GetLinearVelocityFromWorldPoint(pt) - p->GetLinearVelocityFromWorldPoint(pt);
        const float v = p->GetLocalVector(rel).y;
        bool fromAbove;
        if (v < -SLOW)
            fromAbove = false;
        else if (v < SLOW)
            fromAbove = p->GetLocalPoint(pt).y <= UPPER_PART;
        else
            fromAbove = true;
        if (pimko) pimko->direction = fromAbove ? "down" : "up";
        // With two contact points, the last one's answer stands.
        platform_contact = fromAbove;
    }
    contact->SetEnabled(platform_contact);
}

// Box2D enables a touching contact again at each update, so the answer must be repeated before
// every solve.
void Collider::PreSolve(b2Contact* contact, const b2Manifold*) { contact->SetEnabled(platform_contact); }

void Collider::EndContact(b2Contact* contact) { contact->SetEnabled(true); }

void Collider::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    b2Body* a = contact->GetFixtureA()->GetBody();
    b2Body* b = contact->GetFixtureB()->GetBody();
    if (isObstacle(a) || isObstacle(b)) return;
    Platform* p = platformOf(a) ? platformOf(a) : platformOf(b);
    if (!platform_contact || !p || !platform_callback) return;
    // Later, outside the step; the platform may be gone by then.
    std::weak_ptr<platform::DisplayObject> weak = p->weak_from_this();
    // Copied so that the timer does not need this Collider to be alive when it fires.
    auto notice = platform_callback;
    platform::Context::current().scheduler().setTimeout(NOTICE_DELAY_MS, [weak, notice] {
        if (auto alive = weak.lock()) notice(static_cast<Platform&>(*alive));
    });
}

}  // namespace pimko::jumper

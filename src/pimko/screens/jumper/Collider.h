#pragma once
#include <functional>
#include <memory>
#include <string>

#include <box2d/box2d.h>

namespace platform {
class DisplayObject;
}

namespace pimko::jumper {

class Platform;
class Pimko;

// The jumper world's contact rules: the solid platforms are one-way (up
// through from below, landed on from above), the character learns whether
// its latest platform contact was on the way up or down, and each solved
// platform contact is reported to the world 100 ms later.
class Collider : public b2ContactListener {
public:
    static constexpr int NOTICE_DELAY_MS = 100;
    // Relative vertical speed (world units per second) that counts as slow.
    static constexpr float SLOW = 1;
    // Local y (world units) below which a slow touch counts as from above.
    static constexpr float UPPER_PART = 0.5f - 0.05f;

    std::function<void(Platform&)> platform_callback;
    bool platform_contact = true;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // What a body stands for, by the picture it carries.
    static platform::DisplayObject* pictureOf(const b2Body* body);
    static bool isObstacle(const b2Body* body);
    static Platform* platformOf(const b2Body* body);
    static Pimko* pimkoOf(const b2Body* body);
};

}  // namespace pimko::jumper

#pragma once
#include <memory>
#include <string>

#include "platform/display/Clip.h"

namespace platform {
class Bitmap;
class TextField;
}  // namespace platform

namespace pimko::memory {

class Holder;

// The face side of a card: frame n shows letter n of the alphabet, drawn
// with the letter font in the letter's colour on the card face art.
class CardFront : public platform::Clip {
public:
    CardFront();
    std::string className() const override { return "CardFront"; }

    std::shared_ptr<platform::Bitmap> face;
    std::shared_ptr<platform::TextField> shade;  // the letter's soft drop below it
    std::shared_ptr<platform::TextField> glyph;
    std::shared_ptr<platform::Bitmap> found;  // the golden frame of a found pair

protected:
    void frameEntered(int frame) override;
};

// One card of the board. Its timeline is the turn: face down at frame 1,
// turning up from "wjazd", face up on the frame after "postCheckPoints",
// turning down from "zjazd" to the last frame. A turn narrows the card to
// an edge and widens it again with the other side.
class MemoryElement : public platform::Clip {
public:
    static constexpr int WJAZD_FRAME = 2;
    static constexpr int TURN_FRAMES = 10;  // a third of a second each way
    static constexpr int POST_CHECK_POINTS_FRAME = WJAZD_FRAME + TURN_FRAMES - 1;
    static constexpr int FACE_UP_FRAME = POST_CHECK_POINTS_FRAME + 1;
    static constexpr int ZJAZD_FRAME = FACE_UP_FRAME + 1;
    static constexpr int LAST_FRAME = ZJAZD_FRAME + TURN_FRAMES - 1;
    // The card on the design stage, its origin at its centre.
    static constexpr double SIZE = 158;

    MemoryElement();
    std::string className() const override { return "MemoryElement"; }

    void reset();
    void setup(int letter);
    void setAsGuessed();
    void slideOut();
    // A wrong pair says no where the child looks: a small shake of the
    // face, over before the pair turns back.
    void shake();
    static constexpr double SHAKE_SECONDS = 0.35;

    // The turning part: the back and the face, squeezed sideways in a turn.
    std::shared_ptr<platform::Container> flip;
    std::shared_ptr<platform::Bitmap> back;
    std::shared_ptr<CardFront> front;

    int letter = 0;
    bool clicked = false;
    bool guessed = false;
    bool shaking = false;

    void dumpExtra(nlohmann::json& j) const override;
    // The card's square as the turn leaves it; the letter's line box reaches past it.
    platform::Rect localBounds() const override;
    bool hitLocal(double lx, double ly, bool shape) const override;

protected:
    void frameEntered(int frame) override;

private:
    Holder* board() const;
    void onClick();
    void listen(bool on);
    // Shows the back or the face at a stage of a turn (0 back, 1 face).
    void pose(double faceUp);
    platform::EventDispatcher::ListenerId clickListener_ = 0;
};

}  // namespace pimko::memory

/*
 * Draws a card and drives its turn from a timeline: entering a frame sets the pose, and scripts on
 * a few frames talk to the board. A press plays from "wjazd" to the face-up frame, where the card
 * stops and asks the board to judge it. From there it either stays up as found or plays "zjazd"
 * down to the last frame, which lets the board take presses again. The letter face is a clip of
 * its own, moved to the frame with the letter's number.
 */
#include "pimko/screens/memory/MemoryElement.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "pimko/screens/jumper/LettersData.h"
#include "pimko/screens/memory/Holder.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/PimkoMain.h"
#include "pimko/toolkit/display/Feedback.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"

namespace pimko::memory {

using jumper::LettersData;

namespace {
constexpr double kPi = 3.14159265358979;
constexpr double LETTER_SIZE = 112;
// The line box of the letter font is taller than a capital: this puts the
// capital's middle on the card's middle.
constexpr double LETTER_LIFT = 6;
constexpr double SHADE_DROP = 5;
// Edge-on, a card keeps a sliver: a zero scale cannot be hit-tested or inverted.
constexpr double EDGE = 0.04;
// The card lifts a little towards the viewer in the middle of a turn.
constexpr double LIFT = 0.08;
constexpr double FOUND_POP = 0.12;
constexpr double FOUND_POP_TIME = 0.3;
constexpr double SHAKE_AMPLITUDE = 12;  // design pixels either way

// Scales red, green and blue separately and drops the fraction: 0xff at 0.45 gives 114. k must
// stay within 0 to 1, or a channel would spill into the next.
unsigned darker(unsigned c, double k) {
    auto ch = [&](int shift) { return static_cast<unsigned>(((c >> shift) & 0xff) * k) << shift; };
    return ch(16) | ch(8) | ch(0);
}
}  // namespace

CardFront::CardFront() {
    name = "front";
    mouseEnabled = false;
    mouseChildren = false;
    face = platform::Bitmap::fromSymbol("memory_card_face");
    addChild(face);
    auto letterField = [] {
        auto f = std::make_shared<platform::TextField>();
        f->setBox(MemoryElement::SIZE, 0);
        return f;
    };
    shade = letterField();
    shade->name = "shade";
    shade->setAlpha(0.35);
    glyph = letterField();
    glyph->name = "letter";
    addChild(shade);
    addChild(glyph);
    found = platform::Bitmap::fromSymbol("memory_card_found");
    found->setVisible(false);
    addChild(found);
    // One frame for each letter record, so a letter's number is also its frame.
    setTotalFrames(LettersData::COUNT);
    stop();
    frameEntered(1);
}

void CardFront::frameEntered(int frame) {
    // Frames count from 1 and the records from 0.
    const auto& record = LettersData::data[static_cast<std::size_t>(frame - 1)];
    const std::string text(record.letter);
    glyph->setFormat("Andika-Bold", LETTER_SIZE, record.color, "center");
    shade->setFormat("Andika-Bold", LETTER_SIZE, darker(record.color, 0.45), "center");
    glyph->setText(text);
    shade->setText(text);
    // Half the measured text height goes above the card's middle, so the text must be set before
    // this is read.
    const double top = -glyph->textHeight() / 2 - LETTER_LIFT;
    glyph->setPosition(-MemoryElement::SIZE / 2, top);
    shade->setPosition(-MemoryElement::SIZE / 2, top + SHADE_DROP);
}

MemoryElement::MemoryElement() {
    // Found or not, a card keeps its place under the finger.
    touchTarget = true;
    flip = std::make_shared<platform::Container>();
    flip->name = "flip";
    back = platform::Bitmap::fromSymbol("memory_card_back");
    back->name = "back";
    front = std::make_shared<CardFront>();
    flip->addChild(back);
    flip->addChild(front);
    addChild(flip);

    setTotalFrames(LAST_FRAME);
    addLabel("wjazd", WJAZD_FRAME);
    addLabel("postCheckPoints", POST_CHECK_POINTS_FRAME);
    addLabel("zjazd", ZJAZD_FRAME);
    // Frame 1 is the resting place face down; letter is still 0 on a card that has not been dealt.
    addFrameScript(1, [this] {
        stop();
        if (letter != 0) front->gotoAndStop(letter);
    });
    // The board judges a card here, once its face is fully shown, and not at the press.
    addFrameScript(FACE_UP_FRAME, [this] {
        stop();
        if (auto* b = board()) b->checkPair(*this);
    });
    addFrameScript(LAST_FRAME, [this] {
        if (auto* b = board()) b->resetClickability();
    });
    // Uses flip and front, so it has to come after both are made.
    reset();
    pose(0);
}

Holder* MemoryElement::board() const { return dynamic_cast<Holder*>(parent()); }

// Turns the frame into a share of the turn: frame 2 gives 0.1 and frame 11 gives 1, frame 12 holds
// 1, then frame 13 gives 0.9 and frame 22 is back at 0.
void MemoryElement::frameEntered(int frame) {
    if (frame < WJAZD_FRAME)
        pose(0);
    else if (frame < FACE_UP_FRAME)
        pose(static_cast<double>(frame - WJAZD_FRAME + 1) / TURN_FRAMES);
    else if (frame < ZJAZD_FRAME)
        pose(1);
    else
        pose(1 - static_cast<double>(frame - ZJAZD_FRAME + 1) / TURN_FRAMES);
}

// The width follows the cosine of half a circle. At 0.5 the cosine is 0, so the width is held at
// 0.04 and the height is 1.08; the sides swap at that point, where the change shows least.
void MemoryElement::pose(double faceUp) {
    const double turn = std::clamp(faceUp, 0.0, 1.0) * kPi;
    const bool showFace = faceUp >= 0.5;
    back->setVisible(!showFace);
    front->setVisible(showFace);
    flip->setScaleX(std::max(EDGE, std::abs(std::cos(turn))));
    flip->setScaleY(1 + LIFT * std::sin(turn));
}

// An id of 0 means no listener, so repeated calls neither add a second one nor remove one twice.
void MemoryElement::listen(bool on) {
    if (on && !clickListener_)
        clickListener_ = addEventListener(platform::events::CLICK, [this](platform::Event&) { onClick(); });
    else if (!on && clickListener_) {
        removeEventListener(platform::events::CLICK, clickListener_);
        clickListener_ = 0;
    }
}

// Stops a shake or hop still running before putting the face back in place. The letter is kept;
// setup replaces it when a new game is dealt.
void MemoryElement::reset() {
    platform::killTweensOf(*flip);
    flip->setX(0);
    shaking = false;
    front->found->setVisible(false);
    guessed = false;
    clicked = false;
    gotoAndStop(1);
    buttonMode = true;
    mouseChildren = false;
    listen(true);
}

void MemoryElement::setup(int l) {
    // Keeps the letter within the frames of the face: 0 becomes 1.
    letter = std::clamp(l, 1, LettersData::COUNT);
    front->gotoAndStop(letter);
    guessed = false;
    gotoAndStop(1);
}

void MemoryElement::setAsGuessed() {
    // A found pair glows and gives a little hop.
    front->found->setVisible(true);
    // The hop starts at 1.12 and eases to 1, the scale of a card lying face up.
    flip->setScale(1 + FOUND_POP);
    platform::tweenTo(*flip, {{"scaleX", 1.0}, {"scaleY", 1.0}}, FOUND_POP_TIME, "easeOutQuart");
    guessed = true;
    buttonMode = false;
    listen(false);
}

void MemoryElement::slideOut() {
    // The card may be pressed again later, but canClick still holds presses off until the turn
    // down has ended.
    clicked = false;
    gotoAndPlay("zjazd");
}

void MemoryElement::shake() {
    // The face shakes, not the card: where it takes taps stays put.
    shaking = true;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    flip->setX(0);
    pimko::shake(*flip, SHAKE_AMPLITUDE, SHAKE_SECONDS, [weak] {
        if (auto self = std::static_pointer_cast<MemoryElement>(weak.lock())) self->shaking = false;
    });
}

void MemoryElement::onClick() {
    Holder* b = board();
    // Ignores a found card, one already turned up, and any press while the board is closed.
    // Setting clicked below stops a second press on the same card from counting as the pair's
    // other half.
    if (guessed || !b || !b->canClick || clicked) return;
    if (auto* app = dynamic_cast<PimkoMain*>(root()); app && app->sfx) app->sfx->playMemorySfx("turn");
    clicked = true;
    b->checkClickCount();
    gotoAndPlay("wjazd");
}

// Follows the turn: edge-on, the area is about 6.3 wide and 170.6 high. The shake moves only
// flip's x, which is not used here.
platform::Rect MemoryElement::localBounds() const {
    const double w = SIZE * flip->scaleX(), h = SIZE * flip->scaleY();
    return {-w / 2, -h / 2, w, h};
}

bool MemoryElement::hitLocal(double lx, double ly, bool) const { return localBounds().contains(lx, ly); }

void MemoryElement::dumpExtra(nlohmann::json& j) const {
    Clip::dumpExtra(j);
    j["letter"] = letter;
    j["clicked"] = clicked;
    j["guessed"] = guessed;
    j["shaking"] = shaking;
}

}  // namespace pimko::memory

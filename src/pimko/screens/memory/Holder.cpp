/*
 * Runs the rules of the card game: a grid of cards is dealt letters in pairs, and cards are
 * compared as they come face up. A press goes through checkClickCount, which closes the board at
 * the second one, and a card that reaches its face-up frame calls checkPair. A match reopens the
 * board at once; a mismatch waits, turns both cards back, and the board reopens when they end
 * their turn. The board must be on the stage before start, because pair_count is 0 until then and
 * nothing would be dealt.
 */
#include "pimko/screens/memory/Holder.h"

#include <algorithm>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/Screen.h"
#include "pimko/screens/memory/MemoryElement.h"
#include "pimko/toolkit/utils/MathExtended.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"
#include "platform/display/Stage.h"

namespace pimko::memory {

namespace {
// Gaps lie only between cards: 4 * 158 + 3 * 18 = 686 design pixels.
constexpr double GRID = Holder::COLUMNS * MemoryElement::SIZE + (Holder::COLUMNS - 1) * Holder::GAP;
constexpr double GRID_HEIGHT = Holder::ROWS * MemoryElement::SIZE + (Holder::ROWS - 1) * Holder::GAP;
}  // namespace

// Now 350 ms of shaking against a 500 ms wait.
static_assert(MemoryElement::SHAKE_SECONDS * 1000 < Holder::WRONG_PAIR_DELAY,
              "a wrong pair's shake ends before the pair turns back");

Holder::Holder() {
    name = "holder";
    stop();
    // Cards fill the grid row by row, and half a card is added because their origin is the centre:
    // i = 5 is column 1, row 1, at (255, 255).
    for (int i = 0; i < COLUMNS * ROWS; ++i) {
        auto card = std::make_shared<MemoryElement>();
        card->name = "card_" + std::to_string(i + 1);
        const int col = i % COLUMNS, row = i / COLUMNS;
        card->setPosition(col * (MemoryElement::SIZE + GAP) + MemoryElement::SIZE / 2,
                          row * (MemoryElement::SIZE + GAP) + MemoryElement::SIZE / 2);
        addChild(card);
    }
    // Centred on the design stage.
    setPosition((Config::STAGE_WIDTH - GRID) / 2, (Config::STAGE_HEIGHT - GRID_HEIGHT) / 2);
    options["proportional_from_original"] = true;
    options["align_middle"] = true;
    oversize = true;
    options["afterResize"] = [this] { fitHeight(); };
    addEventListener(platform::events::ADDED_TO_STAGE, [this](platform::Event&) {
        pair_count = static_cast<int>(cards().size()) / 2;
    });
    reset();
}

// A stage lower than the design's (a wide phone) would cut the bottom row
// off: the board then shrinks to the height there is, kept in the middle.
void Holder::fitHeight() {
    // With a ratio of 1 and a stage 600 high, room is 572 and the scale at most 572 / 686, about
    // 0.83, which leaves 14 clear above and below. The min means this step can shrink the board
    // but not enlarge it.
    const double stageW = Config::REAL_STAGE_WIDTH, stageH = Config::REAL_STAGE_HEIGHT;
    const double room = stageH - 2 * MARGIN * ratio;
    const double scale = std::min(scaleY(), room / GRID_HEIGHT);
    setScale(scale);
    setPosition((stageW - GRID * scale) / 2, (stageH - GRID_HEIGHT * scale) / 2);
}

std::vector<std::shared_ptr<MemoryElement>> Holder::cards() const {
    std::vector<std::shared_ptr<MemoryElement>> out;
    for (const auto& c : children())
        if (auto card = std::dynamic_pointer_cast<MemoryElement>(c)) out.push_back(card);
    return out;
}

GameScreen* Holder::screen() const { return dynamic_cast<GameScreen*>(parent()); }

void Holder::playSfx(const std::string& id) const {
    if (auto* app = dynamic_cast<PimkoMain*>(root()); app && app->sfx) app->sfx->playMemorySfx(id);
}

void Holder::start() {
    reset();
    auto undealt = cards();
    // Indexed by the letter itself, from 1, hence the extra slot. The loop's pair < letter_count
    // test keeps an unused letter available, or the redraw below would spin forever.
    std::vector<bool> used(letter_count + 1, false);
    for (int pair = 0; pair < pair_count && pair < letter_count; ++pair) {
        int letter;
        do {
            letter = static_cast<int>(MathExtended::randRange(1, letter_count));
        } while (used[letter]);
        used[letter] = true;
        for (int twice = 0; twice < 2 && !undealt.empty(); ++twice) {
            auto at = static_cast<std::size_t>(MathExtended::randRange(0, static_cast<double>(undealt.size()) - 1));
            undealt[at]->setup(letter);
            // A dealt card leaves the list, so no card gets two letters.
            undealt.erase(undealt.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
}

void Holder::reset() {
    // The new number makes a wrong pair's pending timeout from the previous game return without
    // touching the new one.
    ++game_;
    for (auto& card : cards()) card->reset();
    guessed = 0;
    current_active.reset();
    resetClickability();
}

// Called once for each accepted press. The second closes the board until a match, a finished turn
// back or a reset opens it.
void Holder::checkClickCount() {
    if (++clickCount >= 2) canClick = false;
}

void Holder::resetClickability() {
    canClick = true;
    clickCount = 0;
}

// The first card of a pair is only remembered; the second is compared with it. The memory is
// cleared before judging, so the next card turned starts a new pair.
void Holder::checkPair(MemoryElement& card) {
    auto open = current_active.lock();
    auto self = std::static_pointer_cast<MemoryElement>(card.shared_from_this());
    if (!open) {
        current_active = self;
        return;
    }
    current_active.reset();
    if (open->letter == card.letter) {
        playSfx("ok");
        ++guessed;
        open->setAsGuessed();
        card.setAsGuessed();
        if (auto* s = screen()) s->pointsChange(true);
        resetClickability();
        return;
    }
    playSfx("wrong");
    open->shake();
    card.shake();
    // The timeout holds weak references and the game number, so it keeps neither board nor cards
    // alive and does nothing once the board is gone or reset.
    std::weak_ptr<platform::DisplayObject> weakBoard = weak_from_this();
    std::weak_ptr<MemoryElement> first = open, second = self;
    const unsigned game = game_;
    platform::Context::current().scheduler().setTimeout(
        WRONG_PAIR_DELAY,
        [weakBoard, first, second, game] {
            auto board = std::static_pointer_cast<Holder>(weakBoard.lock());
            if (!board || board->game_ != game) return;
            if (auto a = first.lock()) a->slideOut();
            if (auto b = second.lock()) b->slideOut();
            if (auto* s = board->screen()) s->pointsChange(false);
        },
        weakBoard);
}

}  // namespace pimko::memory

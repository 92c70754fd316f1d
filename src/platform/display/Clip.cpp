/*
 * Steps a playhead through numbered frames and shows the art of the current one beneath the clip's
 * children. Ticks, jumps and a shortened timeline change the frame through enter, which sets the
 * art, lets the subclass pose its children and then runs the frame's action. Jumps set the playing
 * state first, so an action that stops or restarts the clip has the last word. What the clip
 * itself paints is its art alone, while bounds, hits and drawing also take in the children.
 */
#include "platform/display/Clip.h"

#include <nlohmann/json.hpp>

#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"

namespace platform {

Clip::Clip(const std::string& symbol) {
    art_ = Bitmap::fromSymbol(symbol);
    name = symbol;
    total_ = art_->totalFrames();
    tickingChanged();
}

// Lowering the count below the playhead enters the new last frame, action included: on frame 8, a
// count of 5 enters 5. Zero and negative counts become 1.
void Clip::setTotalFrames(int n) {
    total_ = std::max(1, n);
    tickingChanged();
    if (frame_ > total_) enter(total_);
}

// Clamped to the count at this moment, so set the count first: while total_ is 1, a label for
// frame 5 lands on frame 1.
void Clip::addLabel(const std::string& label, int frame) { labels_[label] = std::clamp(frame, 1, total_); }

int Clip::frameOfLabel(const std::string& label) const {
    auto it = labels_.find(label);
    return it == labels_.end() ? 0 : it->second;
}

std::string Clip::currentLabel() const {
    std::string best;
    int bestFrame = 0;
    // The map runs in name order, not frame order, so the whole of it is searched; of two labels
    // on one frame the first by name wins.
    for (auto& [l, f] : labels_)
        if (f <= frame_ && f > bestFrame) best = l, bestFrame = f;
    return best;
}

void Clip::addFrameScript(int frame, std::function<void()> action) {
    if (action)
        actions_[frame] = std::move(action);
    else
        actions_.erase(frame);
}

void Clip::enter(int frame) {
    frame_ = std::clamp(frame, 1, total_);
    if (art_) art_->setFrame(frame_);
    // The frame changes the clip's own art; children posed for it say so themselves.
    invalidatePaint();
    frameEntered(frame_);
    auto it = actions_.find(frame_);
    if (it != actions_.end()) {
        auto action = it->second;  // the action may replace itself
        action();
    }
}

void Clip::gotoAndPlay(int frame) {
    setPlaying(true);
    // Compare clamped: a frame past either end is the end frame, and staying
    // on the current frame must not run its action again.
    frame = std::clamp(frame, 1, total_);
    if (frame != frame_) enter(frame);
}

void Clip::gotoAndStop(int frame) {
    setPlaying(false);
    frame = std::clamp(frame, 1, total_);
    if (frame != frame_) enter(frame);
}

void Clip::gotoAndPlay(const std::string& label) {
    // An unknown label gives 0, which leaves both the frame and the playing state alone.
    if (int f = frameOfLabel(label)) gotoAndPlay(f);
}

void Clip::gotoAndStop(const std::string& label) {
    if (int f = frameOfLabel(label)) gotoAndStop(f);
}

void Clip::nextFrame() { gotoAndStop(frame_ < total_ ? frame_ + 1 : frame_); }
void Clip::prevFrame() { gotoAndStop(frame_ > 1 ? frame_ - 1 : 1); }

void Clip::tickTimeline() {
    // A single frame would otherwise be entered again, action and all, on every tick.
    if (!playing_ || total_ <= 1) return;
    enter(frame_ >= total_ ? 1 : frame_ + 1);
}

Rect Clip::localBounds() const {
    Rect r = Container::localBounds();
    return art_ ? art_->localBounds().united(r) : r;
}

Rect Clip::paintedBounds() const { return art_ ? art_->localBounds() : Rect{}; }
void Clip::releasePictures() {
    Container::releasePictures();
    if (art_) art_->releasePictures();
}

bool Clip::cutsCleanly(const Matrix& m) const { return !art_ || art_->cutsCleanly(m); }
std::optional<DisplayObject::Placement> Clip::placement(const Matrix& m, double alpha) const {
    return art_ ? art_->placement(m, alpha) : std::nullopt;
}
bool Clip::paintedPieces(const Matrix& m, std::vector<Rect>& out) const { return art_ && art_->paintedPieces(m, out); }

bool Clip::hitLocal(double lx, double ly, bool shape) const {
    if (Container::hitLocal(lx, ly, shape)) return true;
    return art_ && art_->hitLocal(lx, ly, shape);
}

void Clip::draw(Renderer& r, const Matrix& m, double alpha) {
    // Only the art is passed over when out of view; children may lie beyond its box.
    if (art_ && r.shows(painted())) art_->draw(r, m, alpha);
    Container::draw(r, m, alpha);
}

DisplayObject::FirstPaint Clip::firstPaintOfDrawing(Renderer& r, const Matrix& m, double alpha) {
    // Its art first, as draw takes it.
    if (art_ && r.shows(painted())) return art_->firstPaintOfDrawing(r, m, alpha);
    return Container::firstPaintOfDrawing(r, m, alpha);
}

Texture* Clip::soleTexture() { return art_ && children_.empty() ? art_->soleTexture() : nullptr; }

void Clip::dumpExtra(nlohmann::json& j) const {
    if (total_ > 1) j["playing"] = playing_;
}

}  // namespace platform

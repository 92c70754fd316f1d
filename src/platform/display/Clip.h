#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/display/Container.h"

namespace platform {

class Bitmap;

// A container with a timeline: frames from 1, labels, one action per frame
// run when the playhead enters it, one frame per frame event while playing,
// and a wrap to frame 1 after the last.
class Clip : public Container {
public:
    Clip() = default;
    // A clip drawn by a layout symbol: one frame of the timeline per frame of
    // the symbol. Its instance name is the symbol's name.
    explicit Clip(const std::string& symbol);

    std::string className() const override { return "Clip"; }

    int currentFrame() const { return frame_; }
    int totalFrames() const { return total_; }
    void setTotalFrames(int n);
    bool isPlaying() const { return playing_; }

    void addLabel(const std::string& label, int frame);
    int frameOfLabel(const std::string& label) const;  // 0 when unknown
    // The label of the current frame or of the nearest labelled frame before it.
    std::string currentLabel() const;
    // Sets (or with nullptr clears) the action of a frame.
    void addFrameScript(int frame, std::function<void()> action);

    void play() { setPlaying(true); }
    void stop() { setPlaying(false); }
    void gotoAndPlay(int frame);
    void gotoAndStop(int frame);
    void gotoAndPlay(const std::string& label);
    void gotoAndStop(const std::string& label);
    void nextFrame();
    void prevFrame();

    void tickTimeline() override;
    bool timelineRuns() const override { return playing_ && total_ > 1; }

    // The symbol art of the timeline, drawn below the children; may be null.
    const std::shared_ptr<Bitmap>& art() const { return art_; }

    Rect localBounds() const override;
    Rect paintedBounds() const override;
    void releasePictures() override;
    bool paintedPieces(const Matrix& m, std::vector<Rect>& out) const override;
    bool cutsCleanly(const Matrix& m) const override;
    std::optional<Placement> placement(const Matrix& m, double alpha) const override;
    bool hitLocal(double lx, double ly, bool shape) const override;
    void draw(Renderer& r, const Matrix& m, double alpha) override;
    FirstPaint firstPaintOfDrawing(Renderer& r, const Matrix& m, double alpha) override;
    Texture* soleTexture() override;
    int dumpFrame() const override { return frame_; }
    std::string dumpLabel() const override { return currentLabel(); }
    void dumpExtra(nlohmann::json& j) const override;

protected:
    // Called whenever the playhead lands on a frame, before its action:
    // subclasses pose their children here.
    virtual void frameEntered(int) {}

private:
    void enter(int frame);
    void setPlaying(bool on) {
        playing_ = on;
        tickingChanged();
    }
    int frame_ = 1;
    int total_ = 1;
    bool playing_ = true;
    std::map<std::string, int> labels_;
    std::map<int, std::function<void()>> actions_;
    std::shared_ptr<Bitmap> art_;
};

}  // namespace platform

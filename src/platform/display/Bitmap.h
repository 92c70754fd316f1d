#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/DisplayObject.h"

namespace platform {

class Texture;

// A picture: a layout symbol (rasterised at the scale it is shown, one of
// its frames at a time) or a fixed texture.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(std::shared_ptr<Texture> fixed);
    // The symbol's art; its instance name is the symbol's name.
    static std::shared_ptr<Bitmap> fromSymbol(const std::string& symbol, int frame = 1);

    std::string className() const override { return "Bitmap"; }
    bool smoothing = true;
    // Drawn turned for good (a planet that spins): its pictures keep their
    // pixels, turned on the CPU into a copy that clips cleanly.
    bool turns = false;

    const std::string& symbol() const { return symbol_; }
    int frame() const { return frame_; }
    int totalFrames() const { return frames_; }
    void setFrame(int f);

    Rect localBounds() const override;
    bool paintedPieces(const Matrix& m, std::vector<Rect>& out) const override;
    Rect paintedCover(const Matrix& m) const override;
    bool cutsCleanly(const Matrix& m) const override;
    std::optional<Placement> placement(const Matrix& m, double alpha) const override;
    void releasePictures() override;
    bool hitLocal(double lx, double ly, bool shape) const override;
    void draw(Renderer& r, const Matrix& m, double alpha) override;
    Texture* soleTexture() override;

    // Rasterises now for a device scale, so the first frame does not wait.
    void prepare(double deviceScale);

private:
    Bitmap() = default;
    Texture* texture(double deviceScale, bool drawing) const;
    std::string symbol_;
    int frame_ = 1;
    int frames_ = 1;
    Rect rect_;
    std::shared_ptr<Texture> fixed_;
    mutable std::shared_ptr<Texture> current_;
    mutable double rasterScale_ = 0;
    mutable double drawnScale_ = 0;  // at the last draw
    mutable double prevScale_ = 0;   // at the last draw of an earlier frame
    mutable std::int64_t drawnFrame_ = -1;
};

}  // namespace platform

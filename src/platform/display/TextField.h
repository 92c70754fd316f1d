#pragma once
#include <memory>
#include <string>

#include "platform/display/DisplayObject.h"

namespace platform {

class Texture;

// Text in our font, several lines split at "\n", drawn once per change at
// the scale it is shown.
class TextField : public DisplayObject {
public:
    TextField();
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);

    std::string font() const { return font_; }
    double size() const { return size_; }
    unsigned color() const { return color_; }
    // "left", "center" or "right"; lines align inside the box.
    const std::string& align() const { return align_; }
    void setFormat(const std::string& font, double size, unsigned color, const std::string& align = "left");

    // A fixed box in design pixels; 0 means "as large as the text".
    void setBox(double w, double h);
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }

    // Size of the laid-out text in design pixels.
    double textWidth() const;
    double textHeight() const;

    Rect localBounds() const override;
    Rect paintedBounds() const override;
    // Holds the picture of its text (made on its next draw when not).
    bool rasterised() const { return raster_ != nullptr; }
    void releasePictures() override {
        DisplayObject::releasePictures();
        raster_.reset();
        rasterStale_ = true;
    }
    // Its raster is made at a whole font size and copied scaled to the box.
    bool cutsCleanly(const Matrix&) const override { return false; }
    void draw(Renderer& r, const Matrix& m, double alpha) override;
    const std::string* dumpText() const override { return &text_; }
    void dumpExtra(nlohmann::json& j) const override;

private:
    void measure() const;
    std::string text_;
    std::string font_ = "Comfortaa-Bold";
    double size_ = 32;
    unsigned color_ = 0x333333;
    std::string align_ = "left";
    double boxW_ = 0, boxH_ = 0;
    mutable bool measured_ = false;
    mutable double textW_ = 0, textH_ = 0;
    std::shared_ptr<Texture> raster_;
    int rasterPx_ = 0;
    bool rasterStale_ = true;
};

}  // namespace platform

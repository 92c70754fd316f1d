/*
 * Measures and paints a block of text along two separate paths. Bounds and size queries go through
 * measure(), which caches its result at the nominal font size, while draw() keeps a raster made at
 * the font size the current matrix calls for. A change of text or format makes both caches stale;
 * a change of matrix affects the raster alone. The box takes part only in placing and in bounds.
 */
#include "platform/display/TextField.h"

#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Renderer.h"
#include "platform/display/Texture.h"
#include "platform/driver/Dump.h"

namespace platform {

namespace {
// Empty lines are kept, a last one too: "a\n" gives "a" and "", and empty text gives one empty
// line.
std::vector<std::string> lines(const std::string& t) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : t) {
        if (ch == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}
}  // namespace

TextField::TextField() { mouseEnabled = false; }

void TextField::setText(const std::string& t) {
    if (t == text_) return;
    text_ = t;
    measured_ = false;
    rasterStale_ = true;
    invalidate();
}

void TextField::setFormat(const std::string& font, double size, unsigned color, const std::string& align) {
    font_ = font;
    size_ = size;
    color_ = color;
    align_ = align;
    measured_ = false;
    rasterStale_ = true;
    invalidate();
}

// Neither cache goes stale here: the box does not wrap the text, it only shifts the finished
// raster.
void TextField::setBox(double w, double h) {
    boxW_ = w;
    boxH_ = h;
    invalidate();
}

void TextField::measure() const {
    if (measured_) return;
    measured_ = true;
    textW_ = textH_ = 0;
    if (!Context::exists()) return;
    TTF_Font* f = Context::current().font(font_, static_cast<int>(std::lround(size_)));
    if (!f) return;
    auto ls = lines(text_);
    for (auto& l : ls) {
        int w = 0, h = 0;
        // An empty line adds no width but still counts in the height below.
        if (!l.empty()) TTF_SizeUTF8(f, l.c_str(), &w, &h);
        textW_ = std::max(textW_, static_cast<double>(w));
    }
    textH_ = text_.empty() ? 0 : static_cast<double>(TTF_FontLineSkip(f)) * static_cast<double>(ls.size());
    // Measurements are at the nominal size; scale them to fractional sizes.
    double k = size_ / std::max(1.0, std::round(size_));
    // The font was opened at a whole size: at size 10.4 it is measured at 10, then multiplied by
    // 1.04.
    textW_ *= k;
    textH_ *= k;
}

double TextField::textWidth() const { return measure(), textW_; }
double TextField::textHeight() const { return measure(), textH_; }

Rect TextField::localBounds() const {
    return {0, 0, boxW_ > 0 ? boxW_ : textWidth(), boxH_ > 0 ? boxH_ : textHeight()};
}

Rect TextField::paintedBounds() const {
    // The raster, placed by the alignment, may pass the box; glyphs may pass
    // the measured line a little.
    Rect box = localBounds();
    if (text_.empty()) return {};
    double w = textWidth(), h = textHeight(), dx = 0;
    // Negative when the text is wider than the box: 140 in a box of 100, centred, starts at -20.
    if (boxW_ > 0 && align_ == "center") dx = (boxW_ - w) / 2;
    else if (boxW_ > 0 && align_ == "right") dx = boxW_ - w;
    double pad = size_ * 0.25;
    return box.united(Rect{dx - pad, -pad, w + 2 * pad, h + 2 * pad});
}

void TextField::draw(Renderer& r, const Matrix& m, double alpha) {
    if (text_.empty() || !Context::exists()) return;
    double scale = std::max(m.scaleX(), m.scaleY());
    int px = std::max(1, static_cast<int>(std::lround(size_ * scale)));
    // Scales that round to the same font size share one raster, so small changes of scale do not
    // render again.
    if (rasterStale_ || px != rasterPx_ || (raster_ && raster_->lost())) {
        rasterStale_ = false;
        // Recorded before the font is asked for, so a failure is not tried again on each draw,
        // only after a change.
        rasterPx_ = px;
        raster_.reset();
        TTF_Font* f = Context::current().font(font_, px);
        if (f) {
            // The alignment is state of the font, not an argument of the render call, so it must
            // be set first.
            TTF_SetFontWrappedAlign(f, align_ == "center"  ? TTF_WRAPPED_ALIGN_CENTER
                                       : align_ == "right" ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_LEFT);
            SDL_Color c = rgb(color_);
            // Wrap length 0 breaks at "\n" only.
            SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text_.c_str(), c, 0);
            if (s) {
                // Pixels per design unit after rounding: size 10 at scale 1.55 renders at 16, so k
                // is 1.6 and 160 pixels cover 100 units.
                double k = static_cast<double>(px) / size_;
                raster_ = std::make_shared<Texture>(s, Rect{0, 0, s->w / k, s->h / k});
            }
        }
    }
    if (!raster_) return;
    // Place the text block inside the box by the alignment.
    Rect tr = raster_->localRect();
    double dx = 0;
    if (boxW_ > 0 && align_ == "center") dx = (boxW_ - tr.w) / 2;
    else if (boxW_ > 0 && align_ == "right") dx = boxW_ - tr.w;
    r.drawTexture(*raster_, m * Matrix{1, 0, 0, 1, dx, 0}, alpha, true);
}

void TextField::dumpExtra(nlohmann::json& j) const { j["textHeight"] = dumpNumber(textHeight()); }

}  // namespace platform

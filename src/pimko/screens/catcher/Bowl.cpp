#include "pimko/screens/catcher/Bowl.h"

#include "pimko/Config.h"
#include "pimko/screens/catcher/Table.h"
#include "platform/display/Bitmap.h"

namespace pimko::catcher {

CookCanvas::CookCanvas(const std::string& symbol, std::weak_ptr<Table> table) : table_(std::move(table)) {
    art = platform::Bitmap::fromSymbol(symbol);
    addChild(art);
    mouseChildren = false;
    setCacheAsBitmap(true);
    options["align_exact_bottom"] = true;
    options["proportional_from_original"] = true;
    oversize = true;
    options["afterResize"] = [this] {
        setScale(Config::SCALE_RATIO);
        if (auto t = table_.lock()) setY(t->topY() - height() + Config::BOWL_OFFSET * Config::SCALE_RATIO);
        if (laid_out) laid_out();
    };
}

Cook::Cook(std::weak_ptr<Table> table) : CookCanvas("catcher_cook", std::move(table)) {
    name = "cook";
    mouseEnabled = false;
}

Bowl::Bowl(std::weak_ptr<Table> table) : CookCanvas("catcher_bowl", std::move(table)) {
    name = "bowl";
    buttonMode = true;
}

bool Bowl::hitLocal(double lx, double ly, bool) const { return platform::Rect{0, 0, WIDTH, HEIGHT}.contains(lx, ly); }

BowlFront::BowlFront(std::weak_ptr<Table> table) : CookCanvas("catcher_bowl_front", std::move(table)) {
    name = "bowl_front";
    mouseEnabled = false;
}

}  // namespace pimko::catcher

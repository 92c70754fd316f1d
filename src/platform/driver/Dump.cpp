/*
 * Turns the display tree and the state of a run into JSON. dumpState gathers time, store, sound
 * and the application's own fields, then adds the tree below the stage's first child. dumpTree
 * works out the touch areas once and hands them down its recursion, while dumpEntry describes one
 * object and has them worked out only if that object is a touch target.
 */
#include "platform/driver/Dump.h"

#include <cmath>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/display/TouchTargets.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/store/KeyValueStore.h"

namespace platform {

// JSON has no infinity or NaN, so those become null. 2.00004 rounds to 2 and prints as an integer,
// 0.12345678 becomes 0.1235; the 9e15 bound stays below 2^53, where doubles still hold every whole
// number.
nlohmann::json dumpNumber(double v) {
    if (!std::isfinite(v)) return nullptr;
    double r = std::round(v * 10000) / 10000;
    if (r == 0) r = 0;  // no "-0"
    if (std::abs(r - std::round(r)) < 1e-9 && std::abs(r) < 9e15) return static_cast<std::int64_t>(std::llround(r));
    return r;
}

namespace {
// A touch target's hit area on the stage, or null while it takes no presses.
void dumpHit(const DisplayObject& o, nlohmann::json& j, const std::vector<TouchArea>* areas) {
    // Without the key an object is no touch target; with null it is one that takes no presses now.
    if (!o.touchTarget) return;
    std::vector<TouchArea> own;
    // An object off the stage leaves the list empty, and so its hit null.
    if (!areas) {
        if (Stage* s = o.stage()) own = touchAreas(*s);
        areas = &own;
    }
    j["hit"] = nullptr;
    for (auto& a : *areas)
        if (a.target == &o)
            j["hit"] = {{"x", dumpNumber(a.area.x)}, {"y", dumpNumber(a.area.y)},
                        {"width", dumpNumber(a.area.w)}, {"height", dumpNumber(a.area.h)}};
}

nlohmann::json entry(const DisplayObject& o, const std::vector<TouchArea>* areas) {
    nlohmann::json j;
    j["name"] = o.name;
    j["class"] = o.className();
    j["visible"] = o.visible();
    j["alpha"] = dumpNumber(o.alpha());
    j["x"] = dumpNumber(o.x());
    j["y"] = dumpNumber(o.y());
    j["scaleX"] = dumpNumber(o.scaleX());
    j["scaleY"] = dumpNumber(o.scaleY());
    j["rotation"] = dumpNumber(o.rotation());
    j["width"] = dumpNumber(o.width());
    j["height"] = dumpNumber(o.height());
    int frame = o.dumpFrame();
    // Frames count from 1, so 0 or less means there is none to show.
    j["frame"] = frame > 0 ? nlohmann::json(frame) : nlohmann::json(nullptr);
    std::string label = o.dumpLabel();
    j["label"] = label.empty() ? nlohmann::json(nullptr) : nlohmann::json(label);
    // A null pointer means no text at all and gives null, while an empty text stays an empty
    // string.
    const std::string* text = o.dumpText();
    j["text"] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    dumpHit(o, j, areas);
    // Comes last, when the common fields are already in place.
    o.dumpExtra(j);
    return j;
}

nlohmann::json tree(const DisplayObject& o, const std::vector<TouchArea>& areas) {
    nlohmann::json j = entry(o, &areas);
    nlohmann::json kids = nlohmann::json::array();
    // Anything but a Container gets an empty array, so readers find "children" on each object.
    if (auto* c = dynamic_cast<const Container*>(&o))
        for (auto& k : c->children()) kids.push_back(tree(*k, areas));
    j["children"] = std::move(kids);
    return j;
}
}  // namespace

nlohmann::json dumpEntry(const DisplayObject& o) { return entry(o, nullptr); }

nlohmann::json dumpTree(const DisplayObject& o) {
    std::vector<TouchArea> areas;
    // The areas depend on the whole stage, so they are worked out once here rather than again for
    // each object of the tree.
    if (Stage* s = o.stage()) areas = touchAreas(*s);
    return tree(o, areas);
}

nlohmann::json dumpState(Context& ctx, const Application& app) {
    nlohmann::json j;
    j["time_ms"] = ctx.scheduler().now();
    j["frame"] = ctx.scheduler().frameCount();
    j["clock"] = ctx.clock().localIso();
    j["stage"] = {{"width", ctx.stage().stageWidth()}, {"height", ctx.stage().stageHeight()}};
    std::string store = app.storeName();
    if (!store.empty()) {
        // Read from the file, so this shows what has been saved; anything but a JSON object there
        // appears as {}.
        auto rec = KeyValueStore::readFile(ctx.dataDir() / (store + ".json"));
        j["store"] = rec.is_object() ? rec : nlohmann::json::object();
    }
    if (SoundLibrary* s = ctx.sound()) {
        nlohmann::json playing = nlohmann::json::array(), log = nlohmann::json::array();
        for (auto& p : s->playing())
            playing.push_back({{"group", p.group}, {"id", p.id}, {"volume", dumpNumber(p.volume)}});
        for (auto& e : s->log())
            log.push_back({{"t", e.t}, {"group", e.group}, {"id", e.id}, {"action", e.action},
                           {"volume", dumpNumber(e.volume)}});
        j["sound"] = {{"playing", playing},
                      {"log", log},
                      {"log_window", s->logWindow()},
                      {"log_dropped", s->logDropped()}};
    }
    app.dump(j);
    auto& stage = ctx.stage();
    // Set after app.dump, so it replaces a "tree" the application may have put there. The first
    // child is also where a script's object paths start.
    j["tree"] = stage.numChildren() > 0 ? dumpTree(*stage.getChildAt(0)) : nlohmann::json(nullptr);
    return j;
}

}  // namespace platform

#pragma once
#include <memory>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"

namespace pimko::jumper {

// A scenery picture that scales with the stage and keeps to a corner (or
// the top middle); its picture hangs from that point as the corner needs.
class SceneryPiece : public ResizerSprite {
public:
    enum class Anchor { bottom_left, bottom_right, top_centre };
    std::string className() const override { return "SceneryPiece"; }

    std::shared_ptr<platform::DisplayObject> art;

protected:
    SceneryPiece(std::shared_ptr<platform::DisplayObject> picture, const std::string& instance, Anchor anchor);

private:
    void place();
    Anchor anchor_;
};

// Trees along the left edge, standing on the bottom-left corner.
class TreesLeft : public SceneryPiece {
public:
    TreesLeft();
    std::string className() const override { return "TreesLeft"; }
};

// The small and the large tree on the right, on the bottom-right corner.
class TreeRightSmall : public SceneryPiece {
public:
    TreeRightSmall();
    std::string className() const override { return "TreeRightSmall"; }
};

class TreeRightLarge : public SceneryPiece {
public:
    TreeRightLarge();
    std::string className() const override { return "TreeRightLarge"; }
};

// The monkey watching from the bottom-right corner; blinks now and then.
class Monkey : public SceneryPiece {
public:
    Monkey();
    std::string className() const override { return "Monkey"; }
};

// Clouds along the top, centred.
class JumperClouds : public SceneryPiece {
public:
    JumperClouds();
    std::string className() const override { return "JumperClouds"; }
};

// The tall sky behind the tower, from the grass to the stars, standing on
// the bottom of the stage; the turning planet high in it.
class Background : public Resizer {
public:
    Background();
    std::string className() const override { return "Background"; }

    std::shared_ptr<platform::Bitmap> sky;
    // Holds the turning planet, "flv".
    std::shared_ptr<platform::Container> planet;
};

// The scenery pane behind the world, moved by the world more slowly than
// itself as the view climbs.
class Scrollpane : public platform::Container {
public:
    Scrollpane();
    std::string className() const override { return "Scrollpane"; }

    std::shared_ptr<Background> bg;
    std::shared_ptr<JumperClouds> clouds;
    std::shared_ptr<TreesLeft> trees_left;
    std::shared_ptr<TreeRightLarge> tree_right_large;
    std::shared_ptr<TreeRightSmall> tree_right_small;
    std::shared_ptr<Monkey> monkey;
};

}  // namespace pimko::jumper

#pragma once
#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"

namespace pimko {

// The character's idle "video": a timeline that breathes (a slight squash
// and stretch from the feet) and blinks once a loop. Its picture `flv` is
// the symbol's frames: 1 eyes open, 2 closed, 3 half closed.
class CharacterVideo : public platform::Clip {
public:
    static constexpr int FRAMES = 90;  // three seconds a loop

    explicit CharacterVideo(const std::string& symbol);
    std::string className() const override { return "CharacterVideo"; }

    std::shared_ptr<platform::Bitmap> flv;

protected:
    void frameEntered(int frame) override;
};

}  // namespace pimko

#pragma once
#include <functional>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace pimko::intro {

// A mark of the opening credits: fades in and out over the backdrop.
class Logo : public ResizerSprite {
public:
    explicit Logo(const std::string& symbol);
    std::string className() const override { return "Logo"; }

    void slideIn(std::function<void()> callback = nullptr);
    void slideOut(std::function<void()> callback = nullptr);
};

}  // namespace pimko::intro

#pragma once
#include <functional>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace pimko::intro {

// A strip under a mark of the credits: it rises from below the stage.
class Link : public ResizerSprite {
public:
    Link(const std::string& symbol, const std::string& caption);
    std::string className() const override { return "Link"; }

    void slideIn(std::function<void()> callback = nullptr);
    void slideOut(std::function<void()> callback = nullptr);

private:
    double parkedY() const;
};

}  // namespace pimko::intro

#include "pimko/layout/AllComplete.h"

#include "platform/display/Bitmap.h"

namespace pimko {

AllComplete::AllComplete() {
    name = "all_complete";
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol("all_complete"));
}

}  // namespace pimko

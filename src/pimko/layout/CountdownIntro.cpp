#include "pimko/layout/CountdownIntro.h"

#include <optional>

#include "pimko/PimkoMain.h"
#include "pimko/layout/Countdown.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/popup/Inner.h"
#include "platform/Context.h"

namespace pimko {

void CountdownIntro::open(PimkoMain& app, const std::string& symbol, std::weak_ptr<const void> owner,
                          unsigned ticket, Callback closed) {
    if (ticket != intro_ || !app.popup) return;
    auto content = std::make_shared<Countdown>(symbol);
    std::weak_ptr<platform::DisplayObject> popup = app.popup;
    content->countdownFinished = [popup] {
        if (auto p = std::static_pointer_cast<Popup>(popup.lock())) p->hide();
    };
    countdown_ = content;
    popup_ = popup;
    std::weak_ptr<Countdown> count = content;
    // This object lives in its owner: the owner is looked at first.
    app.popup->hideCloseButton().show(
        std::nullopt,
        [this, owner, ticket, closed] {
            auto alive = owner.lock();
            if (alive && ticket == intro_ && closed) closed();
        },
        content,
        [this, owner, ticket, count, popup] {
            auto alive = owner.lock();
            if (alive && ticket == intro_) {
                if (auto c = count.lock()) c->init();
            } else if (auto p = std::static_pointer_cast<Popup>(popup.lock())) {
                // Left while the panel came in: it goes again at once.
                p->hide();
            }
        });
}

void CountdownIntro::drop() {
    ++intro_;
    auto content = countdown_.lock();
    countdown_.reset();
    if (!content) return;
    content->countdownFinished = nullptr;
    if (content->interval && platform::Context::exists()) platform::Context::current().scheduler().cancel(content->interval);
    content->interval = 0;
    // Open: it closes now; still coming in: its start hook closes it.
    auto p = std::static_pointer_cast<Popup>(popup_.lock());
    if (p && p->inner && p->inner->shownContent() == content) p->hide();
}

}  // namespace pimko

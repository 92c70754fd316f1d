#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pimko/toolkit/utils/Resizer.h"

namespace pimko {

class PimkoMain;

// The base of the four screens: the fades that navigation drives.
class Screen : public Resizer {
public:
    using Callback = std::function<void()>;

    Screen();
    std::string className() const override { return "Screen"; }

    // The application object: the root of the display tree.
    PimkoMain* main() const;

    virtual void show(Callback after = nullptr, Callback before = nullptr);
    virtual void hide(Callback after = nullptr, Callback before = nullptr);
    void hardShow();

    // Suspends (true) or resumes (false) a running game; the home screen
    // and screens with no game ignore it.
    virtual void pause(bool) {}
    // Its own opaque backdrop covers the whole stage: what lies beneath
    // need not be drawn while it shows in full.
    virtual bool coversStage() const { return false; }

    // For the driver's dump: the state and the score fields.
    virtual std::string state() const;
    virtual void dumpScreen(nlohmann::json& j) const;
};

// What every game screen offers to navigation, to activation handling and
// to its timer wheel.
class GameScreen : public Screen {
public:
    std::string className() const override { return "GameScreen"; }
    // The states a game goes through, as the dump names them.
    enum class GameState { hidden, intro, running, paused, ended };
    static std::string stateName(GameState s);
    // Every game plays with the day loop, switched to on the way in.
    void show(Callback after = nullptr, Callback before = nullptr) override;
    // The progress key: "catcher", "memory" or "jumper".
    std::string game_name;

    virtual void startGame() {}
    virtual void endGame(bool score = true, bool won = false) {
        (void)score;
        (void)won;
    }
    virtual void pointsChange(bool ok) { (void)ok; }

protected:
    // The exit button: back home through the history, or straight home
    // when a back press during the way in has used up its entry.
    void leaveForHome();
    // The closing popup of a scored game; `closed` runs when the child
    // closes it. Left under the popup (the back key), the screen takes the
    // popup with it: dropOutro, called on the way out.
    void showOutro(const std::optional<std::string>& text, std::shared_ptr<platform::DisplayObject> content,
                   Callback closed);
    void dropOutro();

private:
    unsigned outro_ = 0;
    bool outroOpen_ = false;
};

// One row of a game's point scale: a score percentage from min to max adds `add`.
struct PointScaleRow {
    int min, max;
    double add;
};

// The rule the three games share: percent = score / maximum x 100, rounded
// (halves up); the increment is the `add` of the first row that holds it,
// or of the first row when none does.
double progressIncrement(double score, double maxScore, const std::vector<PointScaleRow>& scale);

}  // namespace pimko

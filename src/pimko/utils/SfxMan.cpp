/*
 * Maps sound ids to clips and plays them through the library's groups, with the Config switches
 * checked at each public call that starts a sound. Background loops all go through startLoop,
 * which also cancels a delayed stop still pending from stopBgSounds. Effects mostly go through one
 * play helper, while the per-game methods decide whether a new sound overlaps, replaces or yields
 * to one already running.
 */
#include "pimko/utils/SfxMan.h"

#include "pimko/Config.h"
#include "platform/Context.h"
#include "platform/sound/SoundLibrary.h"

namespace pimko {

using platform::Context;
using platform::SoundGroup;

// Each row is group, id, asset. Callers use the id, which is unique only within its group: "ok"
// exists in three of them. The tickler ids must stay "stage" plus a number, since playTicklerSfx
// builds them that way.
const SfxMan::Entry SfxMan::SOUNDS[16] = {
    {"app", "loop_day", "loop_day"},
    {"app", "loop_night", "loop_night"},
    {"app", "win", "jumper_win"},
    {"catcher", "ok", "wpadlo_ok_02"},
    {"catcher", "wrong", "wpadlo_wrong_01"},
    {"catcher", "last5", "ost_sek"},
    {"catcher", "swipe", "ciel_przesuwanie_02"},
    {"catcher", "end", "koniec_czasu"},
    {"memory", "ok", "dobrze"},
    {"memory", "wrong", "zle"},
    {"memory", "turn", "odwracanie_karty"},
    {"jumper", "jump", "skok_02"},
    {"jumper", "ok", "bonus"},
    {"tickler", "stage1", "smech1"},
    {"tickler", "stage2", "smech2"},
    {"tickler", "stage3", "smech3"},
};

namespace {
platform::SoundLibrary& library() {
    auto* lib = Context::current().sound();
    // The runner always installs a library (the fake one when there is no device).
    return *lib;
}
}  // namespace

SfxMan::SfxMan()
    : app(library().group("app")),
      catcher(library().group("catcher")),
      memory(library().group("memory")),
      jumper(library().group("jumper")),
      tickler(library().group("tickler")),
      lib_(library()) {
    for (const Entry& e : SOUNDS) lib_.group(e.group).registerSound(e.id, e.asset);
}

// A loop that already plays is not started over (that would be heard as a
// jump); it is brought to the volume asked for.
void SfxMan::startLoop(const char* id, double volume) {
    // Makes the timer of any earlier stopBgSounds find a changed number and leave this loop alone.
    ++*bg_generation_;
    bool fadingOut = bg_stop_pending_;
    bg_stop_pending_ = false;
    auto* s = app.sound(id);
    if (s && s->isPlaying()) {
        // During a pending stop the group is fading to 0, so the fade back up is requested
        // whatever volume the sound reports.
        if (fadingOut || s->volume() != volume) s->fade(volume);
        return;
    }
    app.loop(id, volume);
}

void SfxMan::crossTo(const char* from, const char* to) {
    if (auto* old = app.sound(from)) {
        old->fade(0);
        old->stop();
    }
    auto* s = app.sound(to);
    // A target that is already playing goes straight to background volume; the path below would
    // first send it down to 0.
    if (s && s->isPlaying()) {
        startLoop(to, BACKGROUND_VOLUME);
        return;
    }
    startLoop(to, 0);
    if (s) s->fade(BACKGROUND_VOLUME);
}

void SfxMan::playCurrentDaytimeLoop() {
    if (!Config::CAN_PLAY_BG_SOUND) return;
    if (Config::CURRENT_DAYTIME == Config::NIGHT) {
        auto* day = app.sound("loop_day");
        if (day && day->isPlaying())
            crossTo("loop_day", "loop_night");
        else
            startLoop("loop_night", BACKGROUND_VOLUME);
    } else {
        startLoop("loop_day", BACKGROUND_VOLUME);
    }
}

void SfxMan::changeDaytime() {
    if (!Config::CAN_PLAY_BG_SOUND) return;
    if (Config::CURRENT_DAYTIME == Config::NIGHT)
        crossTo("loop_day", "loop_night");
    else
        crossTo("loop_night", "loop_day");
}

// Leaves CURRENT_DAYTIME at night, so a later playCurrentDaytimeLoop finds the day loop playing
// and crosses back to the night one.
void SfxMan::forceDayLoop() {
    if (!Config::CAN_PLAY_BG_SOUND) return;
    if (Config::CURRENT_DAYTIME == Config::NIGHT) crossTo("loop_night", "loop_day");
}

// Stopping is always allowed: the settings panel switches music off first
// and then asks for the stop.
void SfxMan::stopBgSounds() {
    app.fadeAll(0);
    bg_stop_pending_ = true;
    // The weak pointer expires with this object, so the timer returns before touching any member.
    // Example: a stop taken at generation 3 is dropped if a loop start has made it 4 within the
    // delay.
    std::weak_ptr<unsigned> gen = bg_generation_;
    unsigned at = *bg_generation_;
    Context::current().scheduler().setTimeout(BG_STOP_DELAY, [this, gen, at] {
        auto g = gen.lock();
        // Skipped when a loop was started since: switching music back on
        // within the fade must leave that loop playing.
        if (!g || *g != at) return;
        bg_stop_pending_ = false;
        app.stopAll();
    });
}

// An id the group does not know is ignored, and its complete callback is never called.
void SfxMan::play(SoundGroup& group, const std::string& id, double volume, Complete complete) {
    auto* s = group.sound(id);
    if (!s) return;
    s->play(volume);
    if (complete) s->onceComplete(std::move(complete));
}

void SfxMan::playAppSfx(const std::string& id, Complete complete) {
    if (!Config::CAN_PLAY_GAME_SOUND) return;
    play(app, id, GAME_VOLUME, std::move(complete));
}

void SfxMan::playCatcherSfx(const std::string& id, Complete complete) {
    if (!Config::CAN_PLAY_GAME_SOUND) return;
    // A swipe requested while one is still sounding is dropped together with its callback, so
    // repeated moves do not restart the clip.
    if (id == "swipe") {
        if (auto* s = catcher.sound(id); s && s->isPlaying()) return;
    }
    play(catcher, id, GAME_VOLUME, std::move(complete));
}

void SfxMan::playMemorySfx(const std::string& id, Complete complete) {
    if (!Config::CAN_PLAY_GAME_SOUND) return;
    // Cuts off the previous memory effect, so a new one never overlaps it.
    memory.stopAll();
    play(memory, id, GAME_VOLUME, std::move(complete));
}

void SfxMan::playJumperSfx(const std::string& id, Complete complete) {
    if (!Config::CAN_PLAY_GAME_SOUND) return;
    play(jumper, id, GAME_VOLUME, std::move(complete));
}

void SfxMan::playTicklerSfx(int stage, Complete) {
    if (!Config::CAN_PLAY_GAME_SOUND) return;
    std::string id = "stage" + std::to_string(stage);
    auto* s = tickler.sound(id);
    // A new stage replaces the running laugh; the same stage starts again only once its clip has
    // ended. With the initial value 1, a first call for stage 1 takes the second branch and plays
    // because nothing is sounding yet.
    if (stage != current_tickler_sound) {
        tickler.stopAll();
        if (s) s->play(GAME_VOLUME);
        current_tickler_sound = stage;
    } else if (s && !s->isPlaying()) {
        s->play(GAME_VOLUME);
    }
}

void SfxMan::stopTicklerSfx() { tickler.stopAll(); }

void SfxMan::stopAll() {
    app.stopAll();
    tickler.stopAll();
    catcher.stopAll();
    memory.stopAll();
    jumper.stopAll();
}

}  // namespace pimko

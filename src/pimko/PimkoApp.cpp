/*
 * Joins the game to the platform: it names the assets the game needs, puts the main clip on the
 * stage, reports the running state as JSON and offers a gallery of pieces built in code. The
 * constructor resets the process-wide Config, start() creates PimkoMain, and the destructor takes
 * it down in a fixed order: tickle meter, stage, object, storage. dump() reads the state through
 * main_ and also works before start(). Gallery entries are factories, so a piece is built only
 * when its entry is called.
 */
#include "pimko/PimkoApp.h"

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/Screen.h"
#include "pimko/layout/AllComplete.h"
#include "pimko/layout/Countdown.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/ProgressWheelEmot.h"
#include "pimko/layout/Settings.h"
#include "pimko/layout/settings/ConfirmExit.h"
#include "pimko/screens/catcher/CookConfig.h"
#include "pimko/screens/catcher/ProgressWheel.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/jumper/BitmapLetter.h"
#include "pimko/screens/jumper/LettersData.h"
#include "pimko/screens/jumper/ManualClip.h"
#include "pimko/screens/memory/MemoryElement.h"
#include "pimko/toolkit/display/Feedback.h"
#include "pimko/toolkit/physics/OutlineSheet.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"

namespace pimko {

// This also reads the storage name from the environment, so storeName() gives the right answer
// before start() has run.
PimkoApp::PimkoApp() { Config::reset(); }

PimkoApp::~PimkoApp() {
    // However the app ends, a tickle game in progress keeps its meter.
    if (main_) main_->storeTickle();
    // The parent keeps its children alive, so resetting main_ alone would not destroy PimkoMain.
    // Taking it off the stage first lets its destructor run here and remove its stage listeners.
    if (main_ && main_->parent()) main_->parent()->removeChild(main_.get());
    main_.reset();
    // Pairs with Storage::acquire() in PimkoMain::init(). It comes last so that the meter is
    // stored and the main clip is gone before the storage is let go.
    Storage::release();
}

// The fixed names are kept by hand, while the ingredients are appended from CookConfig, so a new
// ingredient there needs no edit here.
std::vector<std::string> PimkoApp::requiredSymbols() const {
    std::vector<std::string> out = {
            // Credits, background, popup and its panels
            "intro_qal_logo", "intro_qal_link", "intro_vy_logo", "intro_vy_link", "background_day",
            "background_night", "popup_panel", "popup_close", "popup_cheer", "popup_head_stars", "catcher_popup_content", "memory_popup_content",
            "all_complete", "all_complete_tick", "all_complete_todo", "settings_music", "settings_sound", "settings_exit", "settings_confirm", "confirm_yes",
            "confirm_no",
            // Timer wheels
            "wheel_back", "wheel_ring", "wheel_face",
            // Home scenery and menu
            "pimko_day", "pimko_night", "pimko_btn_memory", "grass_left", "grass_right", "clouds", "clouds_static",
            "stars_near", "stars_far", "planet", "planet_shade", "rocket", "rocket_flame", "logo_home", "btn_ring", "btn_ring_back",
            "btn_catcher_icon", "btn_tickler_icon", "btn_memory_icon", "btn_jumper_icon", "icon_prev", "icon_next",
            "icon_settings",
            // Tickle game
            "feather", "tickler_pimko_1", "tickler_pimko_2", "tickler_pimko_3", "tickle_area",
            // Jumper game: the character, the tower, the obstacles, the scenery, the popups
            "jumper_pimko_idle", "jumper_pimko_vertical", "jumper_pimko_diagonal", "jumper_pimko_flying",
            "jumper_pimko_landing", "belka", "falcon", "jumper_obstacle_cloud", "rakieta", "jumper_background",
            "jumper_planet", "jumper_trees_left", "jumper_tree_right_small", "jumper_tree_right_large", "jumper_monkey",
            "jumper_clouds", "jumper_hand", "jumper_manual_panel", "jumper_popup_content_out",
            // Catcher scenery
            "catcher_background", "catcher_trees_back", "catcher_trees_front", "catcher_table", "catcher_cook",
            "catcher_bowl", "catcher_bowl_front",
            // Memory game
            "memory_background", "memory_firefly", "memory_card_back", "memory_card_face", "memory_card_found",
            // What a move looks like where it happens
            "sparkle_star", "puff_cloud"};
    // The catcher's ingredients, one picture each.
    for (const auto& entry : catcher::CookConfig::ingredients) out.push_back(entry.name);
    return out;
}
std::vector<std::string> PimkoApp::requiredSounds() const {
    std::vector<std::string> out;
    // Taken from the SfxMan table, so a sound added there is required without a second list to
    // keep in step.
    for (const auto& e : SfxMan::SOUNDS) out.push_back(e.asset);
    return out;
}
std::vector<std::string> PimkoApp::requiredFonts() const { return {"Comfortaa-Bold", "Andika-Bold"}; }
namespace {
std::shared_ptr<platform::DisplayObject> manualAt(int frame) {
    auto clip = std::make_shared<jumper::ManualClip>();
    // Stopped, not played, so the gallery shows this one step of the instruction.
    clip->gotoAndStop(frame);
    return clip;
}
// The cook and its bowl as the game layers them, and what a catch looks like.
std::shared_ptr<platform::DisplayObject> catchAnswer(bool ok) {
    auto c = std::make_shared<platform::Container>();
    for (const char* n : {"catcher_cook", "catcher_bowl", "catcher_bowl_front"}) c->addChild(platform::Bitmap::fromSymbol(n));
    // The flag picks the name and the kind together. The burst is added after the three pictures
    // so that it lies above them.
    auto b = std::make_shared<Burst>(ok ? "catch_sparkle" : "catch_puff", ok ? Burst::Kind::sparkle : Burst::Kind::puff);
    b->setPosition(148, 208);
    b->showAt(0.35);
    c->addChild(b);
    return c;
}
}  // namespace

// The panels and widgets that are put together in code, as they show.
std::vector<PimkoApp::GalleryPiece> PimkoApp::galleryPieces() const {
    std::vector<GalleryPiece> pieces = {
        {"panel-popup_settings", [] { return std::make_shared<Settings>(); }},
        {"panel-settings_confirm",
         [] {
             auto s = std::make_shared<Settings>();
             // The confirmation is shown by hand here, as no button press leads to it in the
             // gallery.
             s->confirm->setVisible(true);
             return s;
         }},
        {"panel-countdown_catcher", [] { return std::make_shared<Countdown>("catcher_popup_content"); }},
        {"panel-countdown_memory", [] { return std::make_shared<Countdown>("memory_popup_content"); }},
        {"widget-progress_wheel",
         [] {
             auto w = std::make_shared<catcher::ProgressWheel>();
             w->setPosition(130, 130);
             w->emot->changeTo(2);
             return w;
         }},
        {"widget-btn_catcher", [] { return std::make_shared<CircularBtn>("catcher"); }},
        {"panel-all_complete",
         [] { return std::make_shared<AllComplete>(std::set<std::string>{"catcher", "tickler", "jumper"}); }},
        {"piece-catcher_cook_with_bowl",
         [] {
             // As the game layers them: the cook, the bowl, then its front and paws.
             auto c = std::make_shared<platform::Container>();
             for (const char* n : {"catcher_cook", "catcher_bowl", "catcher_bowl_front"})
                 c->addChild(platform::Bitmap::fromSymbol(n));
             return c;
         }},
        // A move answered where it happens, a third of the way through.
        {"effect-catch_sparkle", [] { return catchAnswer(true); }},
        {"effect-catch_puff", [] { return catchAnswer(false); }},
        {"effect-letter_burst",
         [] {
             auto b = std::make_shared<Burst>("letter_burst", Burst::Kind::ring);
             b->setCore(std::make_shared<jumper::BitmapLetter>("B"));
             b->showAt(0.3);
             return b;
         }},
        // The jumper's instruction at its steps: pressing, pulling, flying, landed.
        {"panel-jumper_manual-press", [] { return manualAt(22); }},
        {"panel-jumper_manual-pull", [] { return manualAt(60); }},
        {"panel-jumper_manual-fly", [] { return manualAt(80); }},
        {"panel-jumper_manual-landed", [] { return manualAt(jumper::ManualClip::FRAMES); }},
        // The jumper's letters, each drawn once in its colour.
        {"widget-jumper_letters",
         [] {
             auto sheet = std::make_shared<platform::Container>();
             for (int i = 0; i < jumper::LettersData::COUNT; ++i) {
                 auto l = std::make_shared<jumper::BitmapLetter>(std::string(jumper::LettersData::alphabet[i]));
                 // Eight letters to a row, 70 units apart, with rows 90 apart: i = 9 is column 1
                 // of row 1, at x = 80 and y = 100.
                 l->setPosition(10 + (i % 8) * 70, 10 + (i / 8) * 90);
                 sheet->addChild(l);
             }
             return sheet;
         }},
    };
    // Each traced body outline over its picture, three times design size.
    for (const auto& o : physics::tracedOutlines())
        pieces.push_back({std::string("outline-") + o.key, [&o] { return physics::outlineOverPicture(o, 3); }});
    // The memory cards: the back, the 32 faces and the frames of a turn.
    auto card = [](int letter, int frame, bool found = false) {
        // card() builds nothing itself; it returns the factory. The arguments are captured by
        // value because the loops below change l and f before a factory is called.
        return [letter, frame, found] {
            auto c = std::make_shared<memory::MemoryElement>();
            c->setup(letter);
            c->gotoAndStop(frame);
            // Set both ways, so a plain face never depends on how the card starts out.
            c->front->found->setVisible(found);
            return std::static_pointer_cast<platform::DisplayObject>(c);
        };
    };
    pieces.push_back({"card-memory_back", card(1, 1)});
    pieces.push_back({"card-memory_found", card(9, memory::MemoryElement::FACE_UP_FRAME, true)});
    // Card letters count from 1 to COUNT inclusive, unlike the alphabet array above, which is
    // indexed from 0.
    for (int l = 1; l <= jumper::LettersData::COUNT; ++l)
        pieces.push_back({"card-memory_face-" + std::to_string(l), card(l, memory::MemoryElement::FACE_UP_FRAME)});
    // Both end frames are included and the letter stays at 22, so these pieces differ only in the
    // frame, which is also the number in their name.
    for (int f = memory::MemoryElement::WJAZD_FRAME; f <= memory::MemoryElement::LAST_FRAME; ++f)
        pieces.push_back({"card-memory_turn-" + std::to_string(f), card(22, f)});
    return pieces;
}
std::string PimkoApp::storeName() const { return Config::STORAGE_NAME; }

void PimkoApp::start(platform::Context& ctx) {
    // PimkoMain has to be owned by a shared_ptr: navigate() guards its continuations with
    // weak_from_this(), and without an owner they would return early and leave animating set.
    main_ = std::make_shared<PimkoMain>();
    ctx.stage().addChild(main_);
    // Called once main_ is on the stage, because init() ends by setting the timeline going from
    // frame 1.
    main_->init();
}

void PimkoApp::dump(nlohmann::json& j) const {
    j["config"] = {{"SCALE_RATIO", Config::SCALE_RATIO},
                   {"CURRENT_DAYTIME", Config::CURRENT_DAYTIME},
                   {"DEVICE", Config::DEVICE},
                   {"CAN_PLAY_BG_SOUND", Config::CAN_PLAY_BG_SOUND},
                   {"CAN_PLAY_GAME_SOUND", Config::CAN_PLAY_GAME_SOUND}};
    // Before start() the dump holds the config alone.
    if (!main_) return;
    // dumpApp() assigns a whole new value to its argument, so it gets an object of its own; given
    // j, it would wipe out the config written above.
    nlohmann::json app;
    main_->dumpApp(app);
    j["app"] = app;
    // The popup is created only when the main clip places its layout. Until then this stays a JSON
    // null, and the key is still written.
    nlohmann::json popup;
    if (main_->popup) main_->popup->dumpPopup(popup);
    j["popup"] = popup;
    // Made an object from the start, so that with no screens placed yet the result is {} and not
    // null.
    nlohmann::json screens = nlohmann::json::object();
    // These must match the names given in PimkoMain::placeLayout(). A screen that is not found is
    // left out of the result.
    for (const char* n : {"home_screen", "catcher_screen", "memory_screen", "jumper_screen"}) {
        if (auto s = main_->screen(n)) {
            nlohmann::json e;
            s->dumpScreen(e);
            screens[n] = e;
        }
    }
    j["screens"] = screens;
}

}  // namespace pimko

#pragma once
// The whole app on virtual time with the shipped art, as the headless
// driver runs it, for tests that play it through its screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "pimko/PimkoMain.h"
#include "platform/Context.h"
#include "platform/display/Stage.h"

class WholeApp : public testing::Test {
protected:
    // The home screen has faded in beneath the credits.
    static constexpr std::int64_t kHomeShown = 9400;

    void TearDown() override { stop(); }
    void stop() {
        app_.reset();
        ctx_.reset();
        pimko::Config::reset();
    }
    // A fresh start on a stage of w x h at the local time `clock`; a record,
    // when given, is stored just before, so no tickle decay is due.
    void start(int w, int h, const char* clock, const nlohmann::json& record = nlohmann::json::object()) {
        stop();
        data_ = std::filesystem::temp_directory_path() /
                ("pimko-app-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(data_);
        std::filesystem::create_directories(data_);
        ctx_ = std::make_unique<platform::Context>(platform::Context::Options{PIMKO_ASSET_DIR, data_, w, h, 1});
        ctx_->clock().setLocalIso(clock);
        ctx_->screenDpi = dpi_;
        ctx_->onExitRequest = [this] { ended_ = true; };
        if (!record.empty()) {
            nlohmann::json r = record;
            r["tickler_timestamp"] = static_cast<double>(ctx_->clock().epochMs());
            std::ofstream(data_ / (pimko::Config::STORAGE_NAME + ".json")) << r.dump();
        }
        app_ = std::make_unique<pimko::PimkoApp>();
        app_->start(*ctx_);
    }

    pimko::PimkoMain& main() { return *app_->main(); }
    void wait(std::int64_t ms) { ctx_->scheduler().advance(ms); }
    void waitUntil(std::int64_t t) { wait(t - ctx_->scheduler().now()); }
    std::int64_t now() { return ctx_->scheduler().now(); }
    // A press and a release 50 ms later at the middle of the object's bounds.
    void tap(platform::DisplayObject& o) {
        platform::Rect r = o.localBounds();
        platform::Point p = o.localToGlobal({r.x + r.w / 2, r.y + r.h / 2});
        ctx_->stage().pointerDown(p.x, p.y);
        wait(50);
        ctx_->stage().pointerUp(p.x, p.y);
    }

    double dpi_ = 160;  // the device's density, as the driver's default
    std::filesystem::path data_;
    std::unique_ptr<platform::Context> ctx_;
    std::unique_ptr<pimko::PimkoApp> app_;
    bool ended_ = false;
};

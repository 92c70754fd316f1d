#include "pimko/utils/Storage.h"

#include <cmath>
#include <cstdint>

#include "pimko/Config.h"
#include "pimko/toolkit/utils/MathExtended.h"
#include "platform/Context.h"
#include "platform/store/KeyValueStore.h"

namespace pimko {

using nlohmann::json;

std::unique_ptr<platform::KeyValueStore> Storage::store_;
json Storage::unopened_ = json::object();
std::vector<std::string> Storage::warnings_;
bool Storage::unsaved_ = false;

namespace {

bool finiteNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// The entry as a usable number, or `fallback` when missing or not one.
double numberOr(const json& record, const std::string& key, double fallback) {
    if (!record.is_object()) return fallback;
    auto it = record.find(key);
    return it != record.end() && finiteNumber(*it) ? it->get<double>() : fallback;
}

std::int64_t nowMs() { return platform::Context::current().clock().epochMs(); }

}  // namespace

json& Storage::data() {
    json& d = store_ ? store_->data() : unopened_;
    // Someone may have assigned a non-object through _get(); keyed access would throw.
    if (!d.is_object()) d = json::object();
    return d;
}

void Storage::write() {
    if (!store_) return;
    // A failed write keeps the record in memory; the next one saves every change since.
    unsaved_ = !store_->flush();
}

json& Storage::acquire() {
    if (!store_) {
        warnings_.clear();
        store_ = platform::KeyValueStore::open(platform::Context::current().dataDir(), Config::STORAGE_NAME,
                                               &warnings_);
    }
    json& d = data();
    // Whatever a file holds, nothing downstream sees a game value outside
    // 0 .. 1: the rings draw it and the all-complete check adds it up.
    for (const std::string* key : {&CATCHER, &TICKLER, &JUMPER, &MEMORY}) d[*key] = progress(*key);
    if (!finiteNumber(d.value(TICKLER_TIMESTAMP, json())))
        d[TICKLER_TIMESTAMP] = static_cast<double>(nowMs());
    else if (d[TICKLER_TIMESTAMP].get<double>() < 0)
        d[TICKLER_TIMESTAMP] = 0.0;
    // Writes the record out once, the entries filled in above included.
    checkTicklerTimeGap();
    return d;
}

json& Storage::_get() { return data(); }

json Storage::_get(const std::string& key) {
    json& d = data();
    if (key.empty()) return d;
    auto it = d.find(key);
    if (it == d.end()) return json();
    if (!it->is_number()) return *it;
    const double v = it->get<double>();
    if (std::isnan(v)) return 0.0;
    if (key != TICKLER_TIMESTAMP && v >= 1) return 1.0;
    if (v < 0) {
        *it = 0.0;
        return 0.0;
    }
    return *it;
}

void Storage::put(const std::string& key, const json& value) {
    if (!value.is_number()) {
        data()[key] = value;
        return;
    }
    double v = value.get<double>();
    if (key != TICKLER_TIMESTAMP && v >= 1) v = 1;
    if (v < 0) v = 0;
    // NaN, or an infinite timestamp: JSON cannot hold it, so it would come back null.
    if (!std::isfinite(v)) v = 0;
    data()[key] = v;
}

void Storage::_set(const json& value, const std::string& key) {
    if (key.empty())
        data() = value.is_object() ? value : json::object();
    else
        put(key, value);
    write();
}

void Storage::checkTicklerTimeGap() {
    const std::int64_t now = nowMs();
    const double stamp = numberOr(data(), TICKLER_TIMESTAMP, static_cast<double>(now));
    const double elapsed = static_cast<double>(now) - stamp;
    // A clock set back before the last write costs nothing.
    const double ticks = elapsed > 0 ? std::floor(elapsed / static_cast<double>(Config::TICKLER_TIME_GAP)) : 0;
    double tickler = progress(TICKLER) - ticks * Config::TICKLER_POINTS_DROP_PER_TICK;
    if (tickler < 0) tickler = 0;
    // Both in one write: a kill between two writes would fade the same time twice.
    put(TICKLER, tickler);
    put(TICKLER_TIMESTAMP, static_cast<double>(now));
    write();
}

void Storage::addPoints(const std::string& key, double amount) {
    // Onto what is stored now: another copy on the record may have added since.
    if (store_) store_->refresh();
    const json current = _get(key);
    const double base = finiteNumber(current) ? current.get<double>() : 0;
    _set(base + amount, key);
}

double Storage::progress(const std::string& key) {
    const json& d = data();
    const auto it = d.find(key);
    return it != d.end() && it->is_number() ? MathExtended::clampFraction(it->get<double>()) : 0.0;
}

double Storage::fadeTickler(double drop) {
    const double seen = numberOr(data(), TICKLER_TIMESTAMP, -1);
    if (store_) store_->refresh();
    const double stamp = numberOr(data(), TICKLER_TIMESTAMP, -1);
    const double now = static_cast<double>(nowMs());
    // Another copy on the record faded or set the meter less than a tick
    // ago: that write stands for this tick, or two copies would fade it twice
    // as fast as one.
    if (stamp != seen && stamp <= now && now - stamp < static_cast<double>(Config::TICKLER_TIME_GAP))
        return progress(TICKLER);
    double v = progress(TICKLER) - drop;
    // Tenths subtracted in binary leave crumbs such as 5e-17: that is empty.
    if (v <= 1e-9) v = 0;
    storeTickler(v);
    return v;
}

void Storage::storeTickler(double value) {
    put(TICKLER, value);
    put(TICKLER_TIMESTAMP, static_cast<double>(nowMs()));
    write();
}

void Storage::refresh() {
    if (!store_) return;
    data();  // an object, whatever was assigned through _get()
    store_->refresh();
}

void Storage::release() {
    // Last chance for a record whose latest write failed.
    if (store_ && unsaved_) store_->flush();
    store_.reset();
    unopened_ = json::object();
    warnings_.clear();
    unsaved_ = false;
}

bool Storage::isOpen() { return store_ != nullptr; }

const std::vector<std::string>& Storage::warnings() { return warnings_; }

}  // namespace pimko

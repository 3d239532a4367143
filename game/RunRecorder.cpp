/*
 * Turns input callbacks and window events into step-stamped events and copies them out as a record
 * on request. Attach has to come first: it hooks the recorder into the engine's input and makes it
 * the thread's current one. Accepted events go through Add, which stamps them and keeps a running
 * byte estimate. Once a bound is passed, overflowed_ stays set until the next Attach and Snapshot
 * refuses.
 */
#include "game/RunRecorder.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "online/HouseAdService.h"

#include <cmath>

namespace sl {

namespace {
thread_local RunRecorder* gCurrent = nullptr;
constexpr size_t kHeaderBytes = 128; // the record's start, at most, prefs included
constexpr size_t kEventBytes = 12;   // an event's step, kind and touch, at most, besides its texts
} // namespace

RunRecorder* RunRecorder::Current() {
    return gCurrent;
}

RunRecorder::~RunRecorder() {
    // engine_ is compared before it is followed, because the engine may already be gone. A tap
    // that another recorder has taken over is left alone.
    if (engine_ && Engine::Current() == engine_ && engine_->input().tap == this)
        engine_->input().tap = nullptr;
    if (gCurrent == this) gCurrent = nullptr;
}

RunRecord RunRecorder::StartOf(Engine& e, uint64_t seed, int startScene) {
    RunRecord r;
    r.seed = seed;
    r.startScene = uint8_t(startScene == 1 ? 1 : 0);
    r.ios = e.platformName == "ios";
    r.width = e.screenWidth;
    r.height = e.screenHeight;
    if (e.hasPrefs()) {
        Prefs& p = e.prefs();
        // A key missing from the store is left out rather than written as zero, so the replay's
        // store lacks it too.
        for (const std::string& key : RunRecord::RecordedKeys())
            if (p.HasKey(key)) r.prefs.emplace_back(key, p.GetInt(key));
        for (int i = 0; i < RunRecord::kMaxCharacters; ++i) {
            std::string key = "unlockedplayer_" + std::to_string(i);
            if (p.HasKey(key)) r.prefs.emplace_back(key, p.GetInt(key));
        }
    }
    return r;
}

void RunRecorder::Attach(Engine& e, RunRecord start) {
    engine_ = &e;
    record_ = std::move(start);
    record_.events.clear();
    record_.events.reserve(kReservedEvents);
    bytes_ = kHeaderBytes;
    overflowed_ = false;
    e.input().tap = this;
    gCurrent = this;
}

RecordEvent& RunRecorder::Add(RecordEvent::Kind kind, size_t textBytes) {
    const int64_t step = engine_ ? engine_->time.frameCount : 0;
    // Each event is charged 16 bytes plus its texts: a first key press takes bytes_ from 128 to
    // 144, and a submit with a 5-byte field and a 3-byte text adds 24. The test comes before the
    // event is stored, so the list itself stays within the bounds.
    if (!overflowed_ && (record_.events.size() >= RunRecord::kMaxEvents || step >= RunRecord::kMaxSteps ||
                         textBytes > RunRecord::kMaxTextBytes * 2 ||
                         bytes_ + kEventBytes + textBytes + 4 > RunRecord::kMaxBytes)) {
        overflowed_ = true;
        Log::Info("The run record is full: runs from here on are sent without one and are not ranked");
    }
    // Callers fill in whatever they get back without checking, so a full record hands them a blank
    // spare event instead of a stored one.
    if (overflowed_) return spare_ = RecordEvent{}, spare_;
    bytes_ += kEventBytes + textBytes + 4;
    RecordEvent& ev = record_.events.emplace_back();
    ev.step = step;
    ev.kind = kind;
    return ev;
}

void RunRecorder::OnKey(Key k, bool down) {
    RecordEvent& ev = Add(RecordEvent::Kind::Key);
    ev.key = k;
    ev.down = down;
}

void RunRecorder::OnTouch(const Touch& t) {
    RecordEvent& ev = Add(RecordEvent::Kind::Touch);
    ev.phase = t.phase;
    // The cast keeps the low eight bits, so finger 256 would be stored as 0; the test below then
    // gives up the record. Its negated comparisons also catch NaN, which fails every <=.
    ev.finger = uint8_t(t.fingerId);
    ev.x = t.position.x;
    ev.y = t.position.y;
    // A finger id or position a record cannot hold would replay differently.
    if (t.fingerId < 0 || t.fingerId > 255 || !(std::abs(t.position.x) <= 1e6f) ||
        !(std::abs(t.position.y) <= 1e6f))
        overflowed_ = true;
}

void RunRecorder::OnText(std::string_view utf8) {
    if (utf8.size() > RunRecord::kMaxTextBytes) {
        overflowed_ = true;
        return;
    }
    Add(RecordEvent::Kind::Text, utf8.size()).text = utf8;
}

void RunRecorder::OnSubmit(std::string_view field, std::string_view text) {
    if (field.size() > RunRecord::kMaxTextBytes || text.size() > RunRecord::kMaxTextBytes) {
        overflowed_ = true;
        return;
    }
    RecordEvent& ev = Add(RecordEvent::Kind::Submit, field.size() + text.size());
    ev.target = field;
    ev.text = text;
}

void RunRecorder::OnScriptVerb(std::string_view verb, std::string_view unit, std::string_view result) {
    // The only verb that reaches the simulation is the end of an advert on screen.
    if (verb != HouseAdService::kScriptVerb) return;
    if (unit.size() > RunRecord::kMaxTextBytes || result.size() > RunRecord::kMaxTextBytes) {
        overflowed_ = true;
        return;
    }
    RecordEvent& ev = Add(RecordEvent::Kind::Ad, unit.size() + result.size());
    ev.target = unit;
    ev.text = result;
}

void RunRecorder::FocusLost() {
    Add(RecordEvent::Kind::FocusLost);
}

void RunRecorder::Resized(int width, int height) {
    if (width <= 0 || height <= 0 || width > RunRecord::kMaxScreen || height > RunRecord::kMaxScreen) {
        overflowed_ = true;
        return;
    }
    RecordEvent& ev = Add(RecordEvent::Kind::Resize);
    ev.x = float(width);
    ev.y = float(height);
}

bool RunRecorder::Snapshot(RunRecord& out, bool betweenSteps) const {
    if (overflowed_ || !engine_) return false;
    out = record_;
    // With frameCount at 100, a call between steps ends the record at 99, and an event stamped 100
    // is dropped below. Before any step has run this gives -1 and the call fails, though out has
    // already been overwritten.
    out.endStep = engine_->time.frameCount - (betweenSteps ? 1 : 0);
    if (out.endStep < 0) return false;
    // Events seen before the step that was never run (a focus loss at the end) are left out.
    while (!out.events.empty() && out.events.back().step > out.endStep)
        out.events.pop_back();
    return true;
}

std::string RunRecorder::SnapshotText() const {
    RunRecord r;
    // Leaves betweenSteps at false, so this is for calls made during a step.
    if (!Snapshot(r)) return {};
    return ToBase64(r.Encode());
}

} // namespace sl

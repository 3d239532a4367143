/*
 * Once a frame this polls the store, turns a merge or a change of state into a text, and shows it
 * when the play screen has settled. One slot, pending_, holds the text, so a newer notice replaces
 * one still waiting.
 */
#include "app/StoreNotices.h"

#include "engine/core/Engine.h"
#include "game/GameMessages.h"
#include "game/ProgressKeys.h"
#include "skier/Player.h"

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {
constexpr const char* kGemsKey = progress::kGemsKey;
}

void StoreNotices::Update(Engine& e) {
    if (!e.hasPrefs()) return;
    Prefs& p = e.prefs();
    if (!started_) {
        started_ = true;
        shown_ = p.state();
        if (p.waitingForFile()) pending_ = kHeldText;
    }
    // Must be read before Poll, which can change the stored total: 10 before and 250 after adds
    // 240 to the skier's counter.
    const int32_t gemsBefore = p.GetInt(kGemsKey);
    if (p.Poll()) {
        // The skier's counter goes on from the merged total, so the run's end writes it whole.
        const int64_t added = int64_t(p.GetInt(kGemsKey)) - gemsBefore;
        if (added != 0)
            if (Player* player = e.FindObjectOfType<Player>())
                player->addInGameCurrencyTotal(int32_t(std::clamp<int64_t>(added, INT32_MIN, INT32_MAX)));
        pending_ = kMergedText;
    }
    if (const Prefs::State now = p.state(); now != shown_) {
        // Saving is announced only after a failure; reached from another state, it leaves pending_
        // as it was.
        const bool wasFailing = shown_ == Prefs::State::DiskFull || shown_ == Prefs::State::CannotSave;
        if (now == Prefs::State::DiskFull)
            pending_ = kDiskFullText;
        else if (now == Prefs::State::CannotSave)
            pending_ = kCannotSaveText;
        else if (now == Prefs::State::Saving && wasFailing)
            pending_ = kSavedAgainText;
        shown_ = now;
    }
    // Restarts from zero whenever the sink is null, so a notice needs 31 frames in a row with one.
    screenFrames_ = gGameMessageSink ? screenFrames_ + 1 : 0;
    if (pending_ && screenFrames_ > kSettleFrames) {
        ShowGameMessage(pending_);
        pending_ = nullptr;
    }
}

} // namespace sl

/*
 * Feeds a record's events back into an engine through one input driver. On each call the driver
 * delivers, in list order, the events whose step has been reached and moves next_ past them. That
 * cursor is never rewound, so a replayer plays its record once. Keys, touches and texts go through
 * the engine's own entry points, while focus losses and resizes are acted out here.
 */
#include "game/RunReplayer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "game/GameEvents.h"
#include "online/HouseAdService.h"
#include "skier/Player.h"

namespace sl {

void RunReplayer::Attach(Engine& engine) {
    // The driver captures this, so the replayer must stay in place for as long as the engine may
    // call it.
    engine.input().drivers.push_back([this](Input& in, Engine& e) {
        const int64_t step = e.time.frameCount;
        // Steps must not decrease along the list: with steps 5, 9, 7 the event at 7 would wait
        // until 9.
        while (next_ < record_.events.size() && record_.events[next_].step <= step) {
            const RecordEvent& ev = record_.events[next_++];
            switch (ev.kind) {
            case RecordEvent::Kind::Key:
                in.KeyEvent(ev.key, ev.down);
                break;
            case RecordEvent::Kind::Touch:
                in.TouchEvent(ev.finger, ev.phase, {ev.x, ev.y});
                break;
            case RecordEvent::Kind::Text:
                in.TextEvent(ev.text);
                break;
            case RecordEvent::Kind::Submit:
                if (!e.ui().SubmitText(ev.target, ev.text))
                    Log::Warn("replay: no text input named '%s'", ev.target.c_str());
                break;
            case RecordEvent::Kind::Ad:
                if (!HouseAdService::EndFromScriptLine(ev.target, ev.text))
                    Log::Warn("replay: no advert service to end '%s'", ev.target.c_str());
                break;
            case RecordEvent::Kind::FocusLost:
                // As the window does when it loses the focus: the run in progress saved, the game paused.
                if (Player* p = e.FindObjectOfType<Player>()) p->saveGemsSoFar();
                if (e.hasPrefs()) e.prefs().Save();
                GameEvents::FocusLost.Invoke();
                break;
            case RecordEvent::Kind::Resize:
                e.screenWidth = int(ev.x);
                e.screenHeight = int(ev.y);
                break;
            case RecordEvent::Kind::Count:
                break;
            }
        }
    });
}

} // namespace sl

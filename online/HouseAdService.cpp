/*
 * Plays out adverts on a game-time clock: requests are checked against the settings, and answers
 * reach listeners through Engine::Post rather than from inside the call that asked. The order is
 * Initialize, whose posted answer sets initialized_, then Load, whose delayed answer adds the unit
 * to loaded_, then Show, which takes the unit out again and fills showing_. Update posts the
 * answers that are due and ends the advert when its time is up; the close button and the input
 * script can end it sooner. Listeners are raw pointers paired with a life token, which is tested
 * just before each call.
 */
#include "online/HouseAdService.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/ScriptedInput.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {

constexpr const char* kServiceObjectName = "AdvertService";
// Until the game names its skiers, the card shows the portraits alone.
constexpr int kPortraitCount = 5;

// Each thread has its own instance pointer, and the token beside it tells whether the object still
// exists. Test the token before following the pointer.
thread_local HouseAdService* gInstance = nullptr;
thread_local std::weak_ptr<const bool> gInstanceLife;

// A token counts as dead both when its owner has released it and when the flag it points to has
// been set to false.
bool Live(const AdListenerLife& life) {
    auto p = life.lock();
    return p && *p;
}

// Callers ask Tracing() first, so no trace line is begun while tracing is off.
Trace::Line AdEvent(const char* op) {
    return Engine::Get().trace.Begin("ad").Str("op", op);
}
bool Tracing() {
    return Engine::Get().trace.on();
}

} // namespace

// The switch has no default; a value outside the enum falls through to UNKNOWN. The other name
// functions work the same way.
const char* AdErrorName(AdInitError kind) {
    switch (kind) {
    case AdInitError::Internal:
        return "INTERNAL_ERROR";
    case AdInitError::InvalidArgument:
        return "INVALID_ARGUMENT";
    case AdInitError::AdBlockerDetected:
        return "AD_BLOCKER_DETECTED";
    }
    return "UNKNOWN";
}
const char* AdErrorName(AdLoadError kind) {
    switch (kind) {
    case AdLoadError::NotInitialized:
        return "NOT_INITIALIZED";
    case AdLoadError::Internal:
        return "INTERNAL_ERROR";
    case AdLoadError::InvalidArgument:
        return "INVALID_ARGUMENT";
    case AdLoadError::NoFill:
        return "NO_FILL";
    case AdLoadError::Timeout:
        return "TIMEOUT";
    }
    return "UNKNOWN";
}
const char* AdErrorName(AdShowError kind) {
    switch (kind) {
    case AdShowError::NotInitialized:
        return "NOT_INITIALIZED";
    case AdShowError::NotReady:
        return "NOT_READY";
    case AdShowError::AlreadyShowing:
        return "ALREADY_SHOWING";
    case AdShowError::VideoPlayerError:
        return "VIDEO_PLAYER_ERROR";
    case AdShowError::InvalidArgument:
        return "INVALID_ARGUMENT";
    case AdShowError::Internal:
        return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}
const char* AdCompletionName(AdShowCompletion state) {
    switch (state) {
    case AdShowCompletion::Skipped:
        return "skipped";
    case AdShowCompletion::Completed:
        return "completed";
    case AdShowCompletion::Unknown:
        return "unknown";
    }
    return "unknown";
}

AdvertService& AdvertService::Get() {
    return HouseAdService::Instance();
}

// ---------------------------------------------------------------- the one service

HouseAdService& HouseAdService::Instance() {
    // A pointer whose token has died is not reused: a new service is then made in the current
    // engine's persistent scene, starting uninitialised and with nothing loaded.
    if (gInstance && Live(gInstanceLife)) return *gInstance;
    Engine& e = Engine::Get();
    GameObject& go = e.persistentScene().CreateObject(kServiceObjectName);
    HouseAdService& s = go.AddComponent<HouseAdService>();
    gInstance = &s;
    gInstanceLife = s.lifeToken();
    return s;
}

// Only the settings are replaced. An existing service keeps its loaded units, its pending timers
// and the advert on screen.
HouseAdService& HouseAdService::Install(const AdsSettings& settings) {
    HouseAdService& s = Instance();
    s.Configure(settings);
    return s;
}

void HouseAdService::OnDestroy() {
    // The comparison keeps the pointer to a newer service intact when an older one is destroyed
    // after it.
    if (gInstance == this) gInstance = nullptr;
}

// The match ignores case and may sit anywhere in the id, so "Level_Rewarded_2" is rewarded and
// "Banner" is not.
bool HouseAdService::IsRewardedUnit(const std::string& unit) {
    std::string lower = unit;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("rewarded") != std::string::npos;
}

// The due time is in engine time, so a load asked for at 2.0 with a 0.4 second wait is answered by
// the first Update at or after 2.4.
void HouseAdService::After(double seconds, std::function<void()> deliver) {
    timers_.push_back({Engine::Get().time.time + seconds, std::move(deliver)});
}

void HouseAdService::Update() {
    Engine& e = Engine::Get();
    const double now = e.time.time;
    // Answers due now are posted, so listeners hear them in the service-callback phase.
    for (size_t i = 0; i < timers_.size();) {
        // The small tolerance stops rounding in the sum from delaying an answer by a frame. After
        // an erase the next timer slides into slot i, so i must not advance; erasing in place also
        // keeps answers due together in the order they were requested.
        if (timers_[i].due <= now + 1e-9) {
            e.Post(std::move(timers_[i].deliver));
            timers_.erase(timers_.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    if (!showing_.active) return;
    const double elapsed = now - showing_.startedAt;
    // Tested before the full length: a skip rule ends the advert at 1.5 seconds, ahead of the 5 or
    // 6 it would otherwise run.
    if (showing_.rule == AdShowRule::Skip && elapsed >= kSkipRuleSeconds - 1e-9) {
        End(AdShowCompletion::Skipped);
        return;
    }
    if (elapsed >= showing_.length - 1e-9) {
        // Only the Unknown rule changes the result here. The Fail rule cannot arrive, since Show
        // refuses such a unit before it becomes active.
        End(showing_.rule == AdShowRule::Unknown ? AdShowCompletion::Unknown : AdShowCompletion::Completed);
        return;
    }
    UpdateCountdown(showing_.length - elapsed);
}

// ---------------------------------------------------------------- initialise, load

void HouseAdService::Initialize(const std::string& gameId, bool testMode, AdInitListener* listener,
                                AdListenerLife life) {
    if (Tracing()) AdEvent("init").Str("gameId", gameId).Bool("testMode", testMode).End();
    // The posted answer may run after this service is gone, so it carries the service's own token
    // as well as the listener's.
    std::weak_ptr<const bool> self = lifeToken();
    if (!settings_.supported) {
        Engine::Get().Post([listener, life] {
            const char* message = "Adverts are not supported on this device";
            if (Tracing())
                AdEvent("fail")
                    .Str("stage", "init")
                    .Str("kind", AdErrorName(AdInitError::Internal))
                    .Str("message", message)
                    .End();
            // The token is tested when the answer runs, not when it is posted, because the
            // listener may be destroyed in between.
            if (listener && Live(life)) listener->OnInitializationFailed(AdInitError::Internal, message);
        });
        return;
    }
    if (gameId.empty()) {
        Engine::Get().Post([listener, life] {
            const char* message = "No game id was given";
            if (Tracing())
                AdEvent("fail")
                    .Str("stage", "init")
                    .Str("kind", AdErrorName(AdInitError::InvalidArgument))
                    .Str("message", message)
                    .End();
            if (listener && Live(life))
                listener->OnInitializationFailed(AdInitError::InvalidArgument, message);
        });
        return;
    }
    // The flag is set inside the posted answer, so a Load or Show made straight after Initialize,
    // before that answer has run, still fails as not initialised.
    Engine::Get().Post([this, self, listener, life] {
        if (!Live(self)) return;
        initialized_ = true;
        if (Tracing()) AdEvent("init").Str("state", "completed").End();
        if (listener && Live(life)) listener->OnInitializationComplete();
    });
}

void HouseAdService::Load(const std::string& unit, AdLoadListener* listener, AdListenerLife life) {
    if (Tracing()) AdEvent("load").Str("unit", unit).End();
    // Builds the failure answer without running it, so the same code serves the immediate post and
    // the delayed one. The unit is copied into it; the message stays a bare pointer and must be a
    // string literal.
    auto fail = [unit, listener, life](AdLoadError kind, const char* message) {
        return [unit, listener, life, kind, message] {
            if (Tracing())
                AdEvent("fail")
                    .Str("stage", "load")
                    .Str("unit", unit)
                    .Str("kind", AdErrorName(kind))
                    .Str("message", message)
                    .End();
            if (listener && Live(life)) listener->OnAdFailedToLoad(unit, kind, message);
        };
    };
    // This refusal is posted without the load delay and before the unit's rule is looked at.
    if (!initialized_) {
        Engine::Get().Post(fail(AdLoadError::NotInitialized, "The advert service is not initialised"));
        return;
    }
    // The rule is read at the request, so settings changed while a load is waiting do not alter
    // its answer.
    switch (settings_.RuleFor(unit).load) {
    case AdLoadRule::Never:
        return; // the answer never comes
    case AdLoadRule::Fail:
        After(kLoadSeconds, fail(AdLoadError::NoFill, "No advert to fill this unit"));
        return;
    case AdLoadRule::Ok:
        break;
    }
    std::weak_ptr<const bool> self = lifeToken();
    After(kLoadSeconds, [this, self, unit, listener, life] {
        if (!Live(self)) return;
        // A unit is held once however often it is loaded: two loads before a show call the
        // listener twice but allow one show.
        if (FindLoaded(unit) == loaded_.end()) loaded_.push_back(unit);
        if (Tracing()) AdEvent("loaded").Str("unit", unit).End();
        if (listener && Live(life)) listener->OnAdLoaded(unit);
    });
}

std::vector<std::string>::iterator HouseAdService::FindLoaded(const std::string& unit) {
    return std::find(loaded_.begin(), loaded_.end(), unit);
}

bool HouseAdService::isLoaded(const std::string& unit) const {
    return std::find(loaded_.begin(), loaded_.end(), unit) != loaded_.end();
}

// ---------------------------------------------------------------- show

void HouseAdService::PostShowFailure(const std::string& unit, AdShowError kind, std::string message,
                                     AdShowListener* l, AdListenerLife life) {
    // The closure owns copies of the unit and the message, so callers may clear or drop theirs as
    // soon as this returns.
    Engine::Get().Post([unit, kind, message = std::move(message), l, life] {
        if (Tracing())
            AdEvent("fail")
                .Str("stage", "show")
                .Str("unit", unit)
                .Str("kind", AdErrorName(kind))
                .Str("message", message)
                .End();
        if (l && Live(life)) l->OnShowFailure(unit, kind, message);
    });
}

// The order of the checks decides which error is reported: while one advert runs, a unit that has
// not loaded gets AlreadyShowing, not NotReady.
void HouseAdService::Show(const std::string& unit, AdShowListener* listener, AdListenerLife life) {
    if (Tracing()) AdEvent("show").Str("unit", unit).End();
    if (!initialized_)
        return PostShowFailure(unit, AdShowError::NotInitialized, "The advert service is not initialised",
                               listener, life);
    if (showing_.active)
        return PostShowFailure(unit, AdShowError::AlreadyShowing, "Another advert is on screen", listener,
                               life);
    auto it = FindLoaded(unit);
    if (it == loaded_.end())
        return PostShowFailure(unit, AdShowError::NotReady, "This unit has not loaded an advert", listener,
                               life);
    const AdShowRule rule = settings_.RuleFor(unit).show;
    // Refused before the unit is taken out of loaded_, so it still counts as loaded and can be
    // shown again without a new load.
    if (rule == AdShowRule::Fail)
        return PostShowFailure(unit, AdShowError::VideoPlayerError, "The advert could not be played",
                               listener, life);
    // A shown advert is used up: the unit has to load again before its next show.
    loaded_.erase(it);
    showing_.active = true;
    showing_.unit = unit;
    showing_.rewarded = IsRewardedUnit(unit);
    showing_.startedAt = Engine::Get().time.time;
    showing_.length = showing_.rewarded ? kRewardedSeconds : kInterstitialSeconds;
    showing_.rule = rule;
    showing_.listener = listener;
    showing_.life = life;
    // No countdown value is negative, so -1 makes the first UpdateCountdown write its text even if
    // the last advert stopped on the same number.
    showing_.countdownShown = -1;
    // The card reads the length and the rewarded flag from showing_, so those fields have to be
    // filled in first.
    ShowCard(true);
    Engine::Get().Post([unit, listener, life] {
        if (Tracing()) AdEvent("start").Str("unit", unit).End();
        if (listener && Live(life)) listener->OnShowStart(unit);
    });
}

// Clearing the active flag first makes a second end do nothing, so one show reports one completion
// even if the close button and the timer both fire.
void HouseAdService::End(AdShowCompletion state) {
    if (!showing_.active) return;
    showing_.active = false;
    ShowCard(false);
    // Unit, listener and token are copied into the closure because showing_ is cleared below,
    // before the answer runs, and may by then hold another advert.
    Engine::Get().Post([unit = showing_.unit, l = showing_.listener, life = showing_.life, state] {
        if (Tracing()) AdEvent("complete").Str("unit", unit).Str("state", AdCompletionName(state)).End();
        if (l && Live(life)) l->OnShowComplete(unit, state);
    });
    showing_.unit.clear();
    showing_.listener = nullptr;
}

// The counterpart of End for an advert that breaks off: the listener gets OnShowFailure and no
// OnShowComplete.
void HouseAdService::EndWithFailure(std::string message) {
    if (!showing_.active) return;
    showing_.active = false;
    ShowCard(false);
    PostShowFailure(showing_.unit, AdShowError::VideoPlayerError, std::move(message), showing_.listener,
                    showing_.life);
    showing_.unit.clear();
    showing_.listener = nullptr;
}

void HouseAdService::Close() {
    if (!showing_.active) return;
    const double elapsed = Engine::Get().time.time - showing_.startedAt;
    // A rewarded advert closed at 4 of its 6 seconds is skipped, while an interstitial closed at 2
    // of its 5 is completed.
    End(showing_.rewarded && elapsed < showing_.length ? AdShowCompletion::Skipped
                                                       : AdShowCompletion::Completed);
}

void HouseAdService::AddScriptVerb(ScriptedInput& script) {
    ScriptVerb verb;
    verb.name = kScriptVerb;
    // An empty string accepts the line; other text is the reason for refusing it.
    verb.check = [](std::string_view unit, std::string_view result, std::string_view extra) -> std::string {
        if (unit.empty()) return "ad needs an advert unit";
        if (result != "complete" && result != "skip" && result != "unknown" && result != "fail")
            return "an advert ends with complete, skip, unknown or fail";
        if (!extra.empty()) return "unexpected " + ScriptedInput::Quote(extra) + " after the advert result";
        return {};
    };
    // The warning covers only a missing service. A unit that is not on screen is reported by
    // EndFromScript itself.
    verb.run = [](Engine&, int line, const std::string& unit, const std::string& result) {
        if (!EndFromScriptLine(unit, result))
            Log::Warn("input script line %d: no advert service to end '%s'", line, unit.c_str());
    };
    script.AddVerb(std::move(verb));
}

// Reads the stored pointer instead of calling Instance(), which would create a service just to
// answer a script line.
bool HouseAdService::EndFromScriptLine(const std::string& unit, const std::string& result) {
    if (!gInstance || !Live(gInstanceLife)) return false;
    gInstance->EndFromScript(unit, result);
    return true;
}

bool HouseAdService::EndFromScript(const std::string& unit, const std::string& result) {
    if (!showing_.active || showing_.unit != unit) {
        Log::Warn("No advert of unit '%s' is on screen to end with '%s'", unit.c_str(), result.c_str());
        return false;
    }
    if (result == "complete")
        End(AdShowCompletion::Completed);
    else if (result == "skip")
        End(AdShowCompletion::Skipped);
    else if (result == "unknown")
        End(AdShowCompletion::Unknown);
    else if (result == "fail")
        EndWithFailure("The advert stopped playing");
    else {
        Log::Warn("An advert ends with complete, skip, unknown or fail, not '%s'", result.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the card

void HouseAdService::CardClicked() {
    if (!showing_.active) return;
    Engine::Get().Post([unit = showing_.unit, l = showing_.listener, life = showing_.life] {
        if (Tracing()) AdEvent("click").Str("unit", unit).End();
        if (l && Live(life)) l->OnShowClick(unit);
    });
}

// With no card view set, adverts still run their full course and listeners hear the same answers;
// only the picture is absent. Hiding a card that was never built does nothing.
void HouseAdService::ShowCard(bool on) {
    if (!card_) return;
    if (on) card_->Build();
    if (!card_->built()) return;
    if (on) {
        // Each advert promotes the next character in turn.
        if (cast_.empty()) {
            // The counter is read before it is raised, so the first card shows portrait_1, the
            // fifth portrait_5 and the sixth portrait_1 again.
            const int i = cardsShown_++ % kPortraitCount;
            card_->SetFeature("portrait_" + std::to_string(i + 1), "");
        } else {
            // The same counter serves both branches, and the remainder keeps it in range when a
            // cast of another size is set between shows.
            const FeaturedSkier& s = cast_[size_t(cardsShown_++) % cast_.size()];
            card_->SetFeature(s.sprite, s.name);
        }
        UpdateCountdown(showing_.length);
    }
    card_->SetShown(on);
    if (Tracing()) Engine::Get().trace.Begin("ui").Str("object", card_->name()).Bool("active", on).End();
}

void HouseAdService::UpdateCountdown(double remaining) {
    // Rounds up, so 4.2 seconds left reads 5 and zero appears only at the end. The tiny
    // subtraction keeps a rounding error just above 5 from showing as 6.
    const int n = std::max(0, int(std::ceil(remaining - 1e-9)));
    // Update calls this each frame of a show, but the text is rebuilt only when the whole second
    // changes.
    if (n == showing_.countdownShown || !card_ || !card_->built()) return;
    showing_.countdownShown = n;
    countdownText_ = showing_.rewarded ? "Reward in " : "Closes in ";
    countdownText_ += std::to_string(n);
    card_->SetCountdown(countdownText_);
}

} // namespace sl

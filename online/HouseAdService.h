#pragma once
// The built-in advert service: the game's own house adverts. One per application run, in the
// persistent scene, so a play-scene reload neither loses a loaded advert nor cuts one off. A shown
// advert is a full-screen card (its view, AdCardView) promoting the game's characters, with a countdown
// and a close button; closing a rewarded advert before its end counts as skipped. What loads and how
// shows end can be set per unit (AdsSettings, the --ads option) and by the input script's `ad` line.
#include "engine/core/Component.h"
#include "online/AdCardView.h"
#include "online/AdsSettings.h"
#include "online/AdvertService.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sl {

class Engine;
class ScriptedInput;

class HouseAdService : public Component, public AdvertService {
  public:
    static constexpr double kLoadSeconds = 0.4;         // from a load request to its answer
    static constexpr double kInterstitialSeconds = 5.0; // game time an interstitial runs
    static constexpr double kRewardedSeconds = 6.0;     // game time a rewarded advert runs
    static constexpr double kSkipRuleSeconds = 1.5; // a show=skip advert is closed this long after its start

    // The service of the current engine, made in its persistent scene on first use.
    static HouseAdService& Instance();
    // Makes (or reconfigures) the current engine's service with these settings.
    static HouseAdService& Install(const AdsSettings& settings);
    void Configure(const AdsSettings& settings) { settings_ = settings; }
    // The game's skiers the card promotes, in turn: a portrait sprite and the skier's name.
    struct FeaturedSkier {
        std::string sprite, name;
    };
    void SetCast(std::vector<FeaturedSkier> cast) { cast_ = std::move(cast); }
    // The card's look, given by the interface; built at the first show.
    void SetCardView(std::unique_ptr<AdCardView> view) { card_ = std::move(view); }
    bool hasCardView() const { return card_ != nullptr; }
    const AdsSettings& settings() const { return settings_; }

    bool isInitialized() const override { return initialized_; }
    bool isSupported() const override { return settings_.supported; }
    void Initialize(const std::string& gameId, bool testMode, AdInitListener* listener,
                    AdListenerLife life) override;
    void Load(const std::string& unit, AdLoadListener* listener, AdListenerLife life) override;
    void Show(const std::string& unit, AdShowListener* listener, AdListenerLife life) override;
    bool isLoaded(const std::string& unit) const override;
    bool isShowing() const override { return showing_.active; }

    // The unit on screen, empty when none.
    const std::string& showingUnit() const { return showing_.unit; }
    // The close button's press: a rewarded advert before its end is skipped, anything else completed.
    void Close();
    // A tap on the card: the advert on screen was clicked.
    void CardClicked();
    // Ends the advert of that unit on screen as the input script says: complete, skip, unknown or fail.
    // False (and a warning) when no advert of that unit is on screen.
    bool EndFromScript(const std::string& unit, const std::string& result);
    // The input script's `ad` line, `<seconds> ad <unit> complete|skip|unknown|fail`: it ends the
    // advert of that unit on screen. Added to every script the game reads.
    // The input script's line that ends the advert on screen: `<seconds> ad <unit> <result>`.
    static constexpr const char* kScriptVerb = "ad";
    static void AddScriptVerb(ScriptedInput& script);
    // What the line does, for the service of this run; false when there is none.
    static bool EndFromScriptLine(const std::string& unit, const std::string& result);
    // Rewarded units are those whose id names them so; every other unit is an interstitial.
    static bool IsRewardedUnit(const std::string& unit);

    unsigned framePhases() const override { return kUpdate; }
    void Update() override;
    void OnDestroy() override;

  private:
    struct Timed {
        double due;
        std::function<void()> deliver;
    };
    struct Showing {
        bool active = false;
        std::string unit;
        bool rewarded = false;
        double startedAt = 0;
        double length = 0;
        AdShowRule rule = AdShowRule::Complete;
        AdShowListener* listener = nullptr;
        AdListenerLife life;
        int countdownShown = -1;
    };

    void After(double seconds, std::function<void()> deliver);
    void PostShowFailure(const std::string& unit, AdShowError kind, std::string message, AdShowListener* l,
                         AdListenerLife life);
    void End(AdShowCompletion state);
    void EndWithFailure(std::string message);
    void ShowCard(bool on);
    void UpdateCountdown(double remaining);
    std::vector<std::string>::iterator FindLoaded(const std::string& unit);

    AdsSettings settings_;
    bool initialized_ = false;
    std::vector<std::string> loaded_; // units loaded and not shown since
    std::vector<Timed> timers_;
    Showing showing_;
    int cardsShown_ = 0;
    std::vector<FeaturedSkier> cast_;
    std::unique_ptr<AdCardView> card_;
    std::string countdownText_;
};

} // namespace sl

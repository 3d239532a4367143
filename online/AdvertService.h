#pragma once
// The advert service the game talks to: initialise once per application run, load an advert unit,
// show it. Every answer arrives later as a callback on the main loop, never inside the call that
// asked, and never to a listener whose life token has expired.
#include <memory>
#include <string>

namespace sl {

enum class AdInitError { Internal, InvalidArgument, AdBlockerDetected };
enum class AdLoadError { NotInitialized, Internal, InvalidArgument, NoFill, Timeout };
enum class AdShowError {
    NotInitialized,
    NotReady,
    AlreadyShowing,
    VideoPlayerError,
    InvalidArgument,
    Internal
};
enum class AdShowCompletion { Skipped, Completed, Unknown };

// The names the game prints for error kinds and completion states.
const char* AdErrorName(AdInitError kind);
const char* AdErrorName(AdLoadError kind);
const char* AdErrorName(AdShowError kind);
const char* AdCompletionName(AdShowCompletion state);

class AdInitListener {
  public:
    virtual ~AdInitListener() = default;
    virtual void OnInitializationComplete() {}
    virtual void OnInitializationFailed(AdInitError, const std::string& /*message*/) {}
};

class AdLoadListener {
  public:
    virtual ~AdLoadListener() = default;
    virtual void OnAdLoaded(const std::string& /*unit*/) {}
    virtual void OnAdFailedToLoad(const std::string& /*unit*/, AdLoadError, const std::string& /*message*/) {}
};

class AdShowListener {
  public:
    virtual ~AdShowListener() = default;
    virtual void OnShowFailure(const std::string& /*unit*/, AdShowError, const std::string& /*message*/) {}
    virtual void OnShowStart(const std::string& /*unit*/) {}
    virtual void OnShowClick(const std::string& /*unit*/) {}
    virtual void OnShowComplete(const std::string& /*unit*/, AdShowCompletion) {}
};

// Listeners come with the life token of their owner (Component::lifeToken()); a callback whose token
// has expired is dropped.
using AdListenerLife = std::weak_ptr<const bool>;

class AdvertService {
  public:
    virtual ~AdvertService() = default;
    virtual bool isInitialized() const = 0;
    virtual bool isSupported() const = 0;
    virtual void Initialize(const std::string& gameId, bool testMode, AdInitListener* listener,
                            AdListenerLife life) = 0;
    virtual void Load(const std::string& unit, AdLoadListener* listener, AdListenerLife life) = 0;
    virtual void Show(const std::string& unit, AdShowListener* listener, AdListenerLife life) = 0;
    // Whether the unit has loaded and not been shown since.
    virtual bool isLoaded(const std::string& unit) const = 0;
    // Whether an advert is on screen.
    virtual bool isShowing() const = 0;

    // The service of the running game (the built-in house-advert service, made on first use).
    static AdvertService& Get();
};

} // namespace sl

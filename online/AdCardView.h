#pragma once
// How a house advert looks on screen: the service decides what the card says and when it shows; a view
// of the interface builds and draws it. Without a view the adverts run unseen.
#include <string>

namespace sl {

class AdCardView {
  public:
    virtual ~AdCardView() = default;
    // Builds the card when there is none yet (or it was lost).
    virtual void Build() = 0;
    virtual bool built() const = 0;
    // The object the card is, as the trace names it.
    virtual const char* name() const = 0;
    // The skier promoted: a portrait sprite and a name (may be empty).
    virtual void SetFeature(const std::string& sprite, const std::string& name) = 0;
    virtual void SetCountdown(const std::string& text) = 0;
    virtual void SetShown(bool on) = 0;
};

} // namespace sl

#pragma once
// The house advert's card: a full-screen backdrop that takes every touch, a light panel with the
// promoted skier's portrait and name, a line of copy, the countdown and a close button. A tap on the
// panel is a click on the advert; the close button (also the back key) closes it.
#include "online/AdCardView.h"

#include <glm/glm.hpp>

namespace sl {

class GameObject;
class HouseAdService;
class Image;
class Text;

class AdvertCard : public AdCardView {
  public:
    static constexpr int kCardSortingOrder = 1000; // above every interface of the play scene
    static constexpr const char* kCardName = "AdvertCard";
    static constexpr const char* kCloseButtonName = "AdCloseButton";

    explicit AdvertCard(HouseAdService& service) : service_(service) {}
    // Gives the service this card, unless it has one.
    static void UseFor(HouseAdService& service);

    void Build() override;
    bool built() const override { return card_ != nullptr; }
    const char* name() const override { return kCardName; }
    void SetFeature(const std::string& sprite, const std::string& name) override;
    void SetCountdown(const std::string& text) override;
    void SetShown(bool on) override;

  private:
    HouseAdService& service_;
    GameObject* card_ = nullptr;
    Image* portrait_ = nullptr;
    Text* characterName_ = nullptr;
    Text* countdown_ = nullptr;
};

} // namespace sl

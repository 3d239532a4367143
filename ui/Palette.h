#pragma once
// Every colour of the interface, in one table: the play screens, the skiers panel, the menus and the
// advert card all take theirs from here. RGBA, 0 to 1.
#include <glm/glm.hpp>

namespace sl::palette {

constexpr glm::vec4 kWhite{1, 1, 1, 1};

// --- the play screens ---
constexpr glm::vec4 kPlayCard{0.07f, 0.11f, 0.24f, 0.92f}; // the game-over and offer panels
constexpr glm::vec4 kPill{0.07f, 0.11f, 0.24f, 0.72f};     // the counters in a run
constexpr glm::vec4 kPlayPrimary{0.15f, 0.47f, 0.92f, 1.0f};
constexpr glm::vec4 kGo{0.16f, 0.68f, 0.36f, 1.0f};
constexpr glm::vec4 kGems{0.95f, 0.58f, 0.14f, 1.0f}; // also the skiers panel's buy button
constexpr glm::vec4 kQuiet{0.32f, 0.38f, 0.5f, 1.0f};
constexpr glm::vec4 kGold{1.0f, 0.84f, 0.25f, 1.0f};
constexpr glm::vec4 kMessage{1.0f, 0.93f, 0.35f, 1.0f};
constexpr glm::vec4 kHint{0.05f, 0.09f, 0.2f, 0.62f};
constexpr glm::vec4 kChip{0.05f, 0.09f, 0.2f, 0.78f};
constexpr glm::vec4 kPortraitBackground{0.78f, 0.88f, 0.97f, 1.0f};

// --- the skiers panel ---
constexpr glm::vec4 kSkierCard{0.10f, 0.17f, 0.32f, 0.88f};
// The chosen skier's ring: ice blue, apart from the keyboard focus ring's yellow.
constexpr glm::vec4 kSkierFrame{0.45f, 0.88f, 1.0f, 1.0f};
constexpr glm::vec4 kSelect{0.20f, 0.64f, 0.36f, 1.0f};
constexpr glm::vec4 kAdvertButton{0.55f, 0.32f, 0.86f, 1.0f};
constexpr glm::vec4 kWarning{0.82f, 0.18f, 0.20f, 0.95f}; // not enough gems
constexpr glm::vec4 kSkierHint{0.72f, 0.84f, 1.0f, 1.0f};

// --- the menus: pause, settings, name entry, the intro ---
constexpr glm::vec4 kBackdrop{0.02f, 0.05f, 0.12f, 0.62f};
constexpr glm::vec4 kCountInDisc{0.02f, 0.05f, 0.12f, 0.7f};
constexpr glm::vec4 kMenuCard{0.95f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kInk{0.10f, 0.15f, 0.27f, 1.0f}; // text on the card
constexpr glm::vec4 kMenuPrimary{0.18f, 0.45f, 0.85f, 1.0f};
constexpr glm::vec4 kMenuSecondary{0.84f, 0.89f, 0.96f, 1.0f};
constexpr glm::vec4 kIntroHint{1, 1, 1, 0.9f};
constexpr glm::vec4 kCrossfade{0.93f, 0.96f, 1.0f, 1.0f}; // the overlay between scenes
constexpr glm::vec4 kSaved{0.16f, 0.62f, 0.34f, 0.95f};
constexpr glm::vec4 kNotSaved{0.78f, 0.2f, 0.22f, 0.95f};

// --- the advert card ---
constexpr glm::vec4 kAdBackdrop{0.02f, 0.04f, 0.08f, 0.82f};
constexpr glm::vec4 kAdPanel{0.93f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kAdInk{0.08f, 0.12f, 0.22f, 1.0f};
constexpr glm::vec4 kAdClose{0.08f, 0.12f, 0.22f, 0.9f};

} // namespace sl::palette

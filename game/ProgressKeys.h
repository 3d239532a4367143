#pragma once
// The keys of the player's progress in the store, in one place: whoever reads or writes progress
// names them from here, and the merge of two stores knows how to combine each.
namespace sl::progress {

constexpr const char* kBestKey = "highScore";                        // whole meters: the best run
constexpr const char* kGemsKey = "inGameCurrency";                   // gems: the stored total
constexpr const char* kSelectedKey = "currentPlayerSelected";        // the character on the slope
constexpr const char* kGameOversKey = "sessionBeforeInterstitialAd"; // game overs since the last advert
constexpr const char* kUnlockKeyPrefix = "unlockedplayer_";          // and the character's number

} // namespace sl::progress

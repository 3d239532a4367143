#pragma once
// What the house-advert service does, as the command line's --ads values say:
//   UNIT:load=ok|fail|never,show=complete|skip|unknown|fail   one unit (either key may be left out)
//   load=...,show=...                                         every unit
//   fail-load, fail-show                                      every unit's loads or shows fail
//   none                                                      no advert service on this device
// Later values override earlier ones, key by key, for the units they name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

enum class AdLoadRule { Ok, Fail, Never };
enum class AdShowRule { Complete, Skip, Unknown, Fail };

struct AdUnitRule {
    AdLoadRule load = AdLoadRule::Ok;
    AdShowRule show = AdShowRule::Complete;
    bool operator==(const AdUnitRule&) const = default;
};

class AdsSettings {
  public:
    bool supported = true;

    // Adds one --ads value; on a malformed one returns false with a message naming it and changes nothing.
    bool Apply(std::string_view option, std::string& error);
    // All values in order, onto the defaults.
    static bool Parse(const std::vector<std::string>& options, AdsSettings& out, std::string& error);
    AdUnitRule RuleFor(std::string_view unit) const;

  private:
    struct Entry {
        std::string unit; // empty: every unit
        std::optional<AdLoadRule> load;
        std::optional<AdShowRule> show;
    };
    std::vector<Entry> entries_;
};

} // namespace sl

/*
 * Turns option strings into an ordered list of partial rules, where an unset key leaves that rule
 * as it was. Parse feeds each option to Apply, which appends at most one entry; RuleFor starts
 * from the defaults and walks the list from the front, so a later matching entry wins for the keys
 * it sets.
 */
#include "online/AdsSettings.h"

namespace sl {

namespace {

// An empty name is refused because an empty unit in an entry stands for every unit; the barred
// characters include the option's own separators.
bool IsUnitName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c == ',' || c == '=' || c == ':' || c == ' ' || c == '\t') return false;
    return true;
}

std::optional<AdLoadRule> LoadRuleNamed(std::string_view v) {
    if (v == "ok") return AdLoadRule::Ok;
    if (v == "fail") return AdLoadRule::Fail;
    if (v == "never") return AdLoadRule::Never;
    return std::nullopt;
}

std::optional<AdShowRule> ShowRuleNamed(std::string_view v) {
    if (v == "complete") return AdShowRule::Complete;
    if (v == "skip") return AdShowRule::Skip;
    if (v == "unknown") return AdShowRule::Unknown;
    if (v == "fail") return AdShowRule::Fail;
    return std::nullopt;
}

} // namespace

bool AdsSettings::Apply(std::string_view option, std::string& error) {
    auto refuse = [&](const std::string& why) {
        error = "--ads '" + std::string(option) + "': " + why;
        return false;
    };
    if (option == "none") {
        // No option sets this back to true, so a single "none" holds wherever it stands in the
        // list.
        supported = false;
        return true;
    }
    if (option == "fail-load") {
        entries_.push_back({"", AdLoadRule::Fail, std::nullopt});
        return true;
    }
    if (option == "fail-show") {
        entries_.push_back({"", std::nullopt, AdShowRule::Fail});
        return true;
    }
    Entry entry;
    std::string_view rules = option;
    // Splits at the first colon: "banner:load=fail" gives the unit "banner" and the rules
    // "load=fail". Without a colon the unit stays empty and the entry covers every unit.
    if (size_t colon = option.find(':'); colon != std::string_view::npos) {
        std::string_view unit = option.substr(0, colon);
        if (!IsUnitName(unit)) return refuse("an advert unit name comes before ':'");
        entry.unit = std::string(unit);
        rules = option.substr(colon + 1);
    }
    if (rules.empty())
        return refuse("expected load=ok|fail|never and/or show=complete|skip|unknown|fail, or none, "
                      "fail-load, fail-show");
    while (!rules.empty()) {
        size_t comma = rules.find(',');
        std::string_view item = rules.substr(0, comma);
        rules = comma == std::string_view::npos ? std::string_view{} : rules.substr(comma + 1);
        // Without this test "load=ok," would pass, because the loop ends as soon as the rest is
        // empty.
        if (comma != std::string_view::npos && rules.empty()) return refuse("nothing after the last ','");
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) return refuse("'" + std::string(item) + "' is not KEY=VALUE");
        std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "load") {
            if (entry.load) return refuse("load is given twice");
            entry.load = LoadRuleNamed(value);
            if (!entry.load)
                return refuse("load must be ok, fail or never, not '" + std::string(value) + "'");
        } else if (key == "show") {
            if (entry.show) return refuse("show is given twice");
            entry.show = ShowRuleNamed(value);
            if (!entry.show)
                return refuse("show must be complete, skip, unknown or fail, not '" + std::string(value) +
                              "'");
        } else {
            return refuse("unknown key '" + std::string(key) + "' (load, show)");
        }
    }
    entries_.push_back(std::move(entry));
    return true;
}

// Builds a separate object first, so out is untouched when an option is refused.
bool AdsSettings::Parse(const std::vector<std::string>& options, AdsSettings& out, std::string& error) {
    AdsSettings s;
    for (const std::string& option : options)
        if (!s.Apply(option, error)) return false;
    out = std::move(s);
    return true;
}

// After "fail-load" and then "banner:load=ok", banner gets Ok and other units Fail; in the reverse
// order banner gets Fail too. The show rule stays Complete in both cases.
AdUnitRule AdsSettings::RuleFor(std::string_view unit) const {
    AdUnitRule r;
    for (const Entry& e : entries_) {
        if (!e.unit.empty() && e.unit != unit) continue;
        if (e.load) r.load = *e.load;
        if (e.show) r.show = *e.show;
    }
    return r;
}

} // namespace sl

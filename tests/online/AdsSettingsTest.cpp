// The --ads values: every form, how later values override earlier ones, and the malformed ones refused.
#include "online/AdsSettings.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using L = AdLoadRule;
using S = AdShowRule;

// The options are applied in order and the result is read for one unit. Only a case with "none"
// has to spell out the last field, because adverts count as supported by default.
struct RuleCase {
    std::vector<std::string> options;
    const char* unit;
    AdUnitRule expected;
    bool supported = true;
};

class AdsSettingsRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AdsSettingsRules, GiveEachUnitItsRule) {
    const RuleCase& c = GetParam();
    AdsSettings s;
    std::string error;
    ASSERT_TRUE(AdsSettings::Parse(c.options, s, error)) << error;
    EXPECT_EQ(s.RuleFor(c.unit), c.expected);
    EXPECT_EQ(s.supported, c.supported);
}

// A unit name must match in full: a rule for Rewarded_Android leaves Rewarded_Android_3 at Ok and
// Complete. A value without a unit reaches whichever unit is asked about. Order beats precision,
// as the last case shows: A gets Skip, then Complete from its own rule, then Fail from the general
// "fail-show", while its load stays Ok.
INSTANTIATE_TEST_SUITE_P(
    Forms, AdsSettingsRules,
    ::testing::Values(
        RuleCase{{}, "Rewarded_Android", {L::Ok, S::Complete}},
        RuleCase{{"Rewarded_Android:load=fail"}, "Rewarded_Android", {L::Fail, S::Complete}},
        RuleCase{{"Rewarded_Android:load=fail"}, "Rewarded_Android_3", {L::Ok, S::Complete}},
        RuleCase{{"Rewarded_Android:show=skip"}, "Rewarded_Android", {L::Ok, S::Skip}},
        RuleCase{
            {"_Rewarded_Android_2:load=never,show=unknown"}, "_Rewarded_Android_2", {L::Never, S::Unknown}},
        RuleCase{{"Interstitial_Android:show=fail,load=ok"}, "Interstitial_Android", {L::Ok, S::Fail}},
        RuleCase{{"load=never"}, "Interstitial_iOS", {L::Never, S::Complete}},
        RuleCase{{"show=unknown,load=fail"}, "Rewarded_Android", {L::Fail, S::Unknown}},
        RuleCase{{"fail-load"}, "Rewarded_Android_3", {L::Fail, S::Complete}},
        RuleCase{{"fail-show"}, "Interstitial_Android", {L::Ok, S::Fail}},
        RuleCase{{"fail-load", "fail-show"}, "X", {L::Fail, S::Fail}},
        RuleCase{{"none"}, "Rewarded_Android", {L::Ok, S::Complete}, false},
        // Later values override earlier ones key by key, for the units they name.
        RuleCase{{"A:load=fail", "A:show=skip"}, "A", {L::Fail, S::Skip}},
        RuleCase{{"A:load=fail", "A:load=ok"}, "A", {L::Ok, S::Complete}},
        RuleCase{{"A:load=fail", "load=ok"}, "A", {L::Ok, S::Complete}},
        RuleCase{{"fail-load", "A:load=ok"}, "A", {L::Ok, S::Complete}},
        RuleCase{{"fail-load", "A:load=ok"}, "B", {L::Fail, S::Complete}},
        RuleCase{{"show=skip", "A:show=complete", "fail-show"}, "A", {L::Ok, S::Fail}}));

struct BadCase {
    const char* option;
    const char* why; // a part of the message
};

class AdsSettingsRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(AdsSettingsRefused, WithAMessageNamingTheValue) {
    const BadCase& c = GetParam();
    AdsSettings s;
    std::string error;
    // A good value goes first, so the message has to pick out the bad one rather than quote the
    // whole list.
    EXPECT_FALSE(AdsSettings::Parse({"Rewarded_Android:load=fail", c.option}, s, error));
    EXPECT_NE(error.find(std::string("'") + c.option + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    // A refused value leaves the settings as they were.
    AdsSettings one;
    ASSERT_TRUE(one.Apply("A:load=never", error));
    // The value must be checked whole before any of it is applied. In "A:load=ok,load=fail" the
    // first pair is good by itself, and applying it at once would turn A's Never into Ok before
    // the repeated key is noticed.
    EXPECT_FALSE(one.Apply(c.option, error));
    EXPECT_EQ(one.RuleFor("A"), (AdUnitRule{L::Never, S::Complete}));
    EXPECT_TRUE(one.supported);
}

// "fail-loads" shows that the short forms match exactly and not by their beginning: it is read as
// a pair and refused for having no '='.
INSTANTIATE_TEST_SUITE_P(
    Malformed, AdsSettingsRefused,
    ::testing::Values(BadCase{"", "expected"}, BadCase{"Rewarded_Android:", "expected"},
                      BadCase{":load=ok", "unit"}, BadCase{"load=maybe", "ok, fail or never"},
                      BadCase{"show=later", "complete, skip, unknown or fail"},
                      BadCase{"A:loud=ok", "unknown key 'loud'"}, BadCase{"A:load", "KEY=VALUE"},
                      BadCase{"A:load=ok,", "last ','"}, BadCase{"A:load=ok,,show=skip", "KEY=VALUE"},
                      BadCase{"A:load=ok,load=fail", "twice"}, BadCase{"fail-loads", "KEY=VALUE"},
                      BadCase{"nothing", "KEY=VALUE"}, BadCase{"A B:load=ok", "unit"}));

} // namespace
} // namespace sl

// The run record's format: what the game writes reads back the same, and anything else is refused with
// a reason, never half read.
#include "game/RunRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace sl {
namespace {

// Checks that a run record survives a trip through its byte form and its base64 text, stays small,
// and is refused when damaged or out of bounds. One sample record with every field set feeds most
// of the tests. The round trip encodes and parses it unchanged, the byte-level refusals spoil its
// encoded form, and the event-level refusals edit the record first and then encode it. Its values
// matter, because those tests rely on its byte offsets, on its event order and on the steps of its
// events.
RunRecord Sample() {
    RunRecord r;
    // The top bit is set, so in groups of seven bits the seed takes ten bytes, 6 to 15. A smaller
    // seed could take fewer and shift the scene and platform bytes that the refusal cases
    // overwrite by offset.
    r.seed = 0xfeedfacecafebeefull;
    r.startScene = 1;
    r.ios = true;
    r.width = 540;
    r.height = 960;
    r.prefs = {{"highScore", 812}, {"inGameCurrency", -3}, {"unlockedplayer_2", 1}};
    // The event is taken by value, so a named event stays intact after it is added; the finger
    // event below is copied from one already added.
    auto add = [&](RecordEvent ev) { r.events.push_back(std::move(ev)); };
    RecordEvent key;
    key.step = 30;
    key.kind = RecordEvent::Kind::Key;
    key.key = Key::Space;
    key.down = true;
    add(key);
    RecordEvent whole; // a mouse: whole pixels
    whole.step = 30;
    whole.kind = RecordEvent::Kind::Touch;
    whole.phase = TouchPhase::Began;
    whole.finger = 90;
    whole.x = 270;
    whole.y = 480;
    add(whole);
    RecordEvent finger = whole; // a finger: anywhere between pixels, kept to the bit
    finger.step = 200;
    finger.phase = TouchPhase::Moved;
    finger.x = 123.456f;
    finger.y = 0.1f;
    add(finger);
    RecordEvent text;
    text.step = 400;
    text.kind = RecordEvent::Kind::Text;
    // The two escapes are one UTF-8 character, so the text's byte count differs from its character
    // count.
    text.text = "sn\xc3\xb8w";
    add(text);
    RecordEvent submit;
    submit.step = 401;
    submit.kind = RecordEvent::Kind::Submit;
    submit.target = "playerNameInputField";
    submit.text = "snow fox";
    add(submit);
    RecordEvent ad;
    ad.step = 9000;
    ad.kind = RecordEvent::Kind::Ad;
    ad.target = "Rewarded_Android";
    ad.text = "complete";
    add(ad);
    RecordEvent focus;
    focus.step = 9001;
    focus.kind = RecordEvent::Kind::FocusLost;
    add(focus);
    RecordEvent resize;
    // Shares its step with the loss of focus, as the key and the first touch share step 30: equal
    // steps are allowed and the order of the list must survive.
    resize.step = 9001;
    resize.kind = RecordEvent::Kind::Resize;
    resize.x = 1080;
    resize.y = 1920;
    add(resize);
    r.endStep = 12000;
    return r;
}

TEST(RunRecord, ReadsBackWhatItWrites) {
    const RunRecord r = Sample();
    const std::string bytes = r.Encode();
    RunRecord back;
    std::string error;
    ASSERT_TRUE(RunRecord::Parse(bytes, back, error)) << error;
    EXPECT_EQ(back, r);
    // Encoding the parsed record again must give the same bytes, which equality of the fields
    // alone would not show.
    EXPECT_EQ(back.Encode(), bytes);
    // Through the text the submission carries.
    std::string decoded;
    ASSERT_TRUE(FromBase64(ToBase64(bytes), decoded, RunRecord::kMaxBytes));
    EXPECT_EQ(decoded, bytes);
}

TEST(RunRecord, ATapIsAFewBytes) {
    // A carve is a press and a release; what a minute of steady play costs decides what ten cost.
    RunRecord r;
    for (int i = 0; i < 120; ++i) {
        RecordEvent ev;
        ev.step = i * 30;
        ev.kind = RecordEvent::Kind::Touch;
        ev.phase = i % 2 ? TouchPhase::Ended : TouchPhase::Began;
        // The place changes every two events, so a press and its release share it: events 0 and 1
        // at 800, 2 and 3 at 200.
        ev.x = i % 4 < 2 ? 800 : 200;
        ev.y = 900;
        r.events.push_back(ev);
    }
    r.endStep = 3600;
    // Seven bytes an event plus 32 for the rest, 872 in all for the 120 events.
    EXPECT_LE(r.Encode().size(), 120u * 7 + 32);
}

TEST(RunRecord, RefusesWhatTheGameDoesNotWrite) {
    const std::string good = Sample().Encode();
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason; // a word the refusal says
    };
    // Overwrites one byte in a copy, so the length and all other bytes stay good and only that
    // field can cause the refusal.
    auto with = [&](size_t at, char c) {
        std::string b = good;
        b[at] = c;
        return b;
    };
    // Byte offsets of the sample: magic 0-3, format 4, version 5, seed 6-15, scene 16, platform 17.
    const Case cases[] = {
        {"empty", "", "not a run record"},
        {"garbage", "hello world, this is not it", "not a run record"},
        {"another format", with(4, 9), "format"},
        {"cut off", good.substr(0, good.size() - 3), "cut off"},
        {"every cut", good.substr(0, 20), ""},
        {"trailing bytes", good + "x", "after the record"},
        {"scene 2", with(16, 2), "scene"},
        {"platform 7", with(17, 7), "platform"},
        {"oversized", std::string(RunRecord::kMaxBytes + 1, 'S'), "larger"},
        // The version, 1, as two bytes, the second a zero group.
        {"a number spelt long", good.substr(0, 5) + "\x81" + std::string(1, '\0') + good.substr(6),
         "shortest"},
    };
    for (const Case& c : cases) {
        RunRecord out;
        std::string error;
        EXPECT_FALSE(RunRecord::Parse(c.bytes, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // An empty reason is found in any text, so the "every cut" case asks only for some refusal
        // message.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // Every truncation of a good record is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        // The cut stops one byte short of the full length, since the whole record would parse.
        RunRecord out;
        std::string error;
        EXPECT_FALSE(RunRecord::Parse(good.substr(0, n), out, error)) << "cut at " << n;
    }
}

TEST(RunRecord, RefusesEventsOutOfBounds) {
    struct Case {
        const char* what;
        void (*edit)(RunRecord&);
        const char* reason;
    };
    const Case cases[] = {
        {"an event after the end", [](RunRecord& r) { r.endStep = 8999; }, "after the record's end"},
        {"a run longer than a record", [](RunRecord& r) { r.endStep = RunRecord::kMaxSteps + 1; }, "longer"},
        {"a text too long", [](RunRecord& r) { r.events[3].text.assign(RunRecord::kMaxTextBytes + 1, 'a'); },
         "too long"},
        {"a screen of no size", [](RunRecord& r) { r.width = 0; }, "width"},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one edit from reaching the next. The edits count on
        // its contents: event 3 is the typed text, and an end at 8999 falls just before the ad at
        // step 9000.
        RunRecord r = Sample();
        c.edit(r);
        RunRecord out;
        std::string error;
        // The edited record is still encoded; the refusal is expected from parsing.
        EXPECT_FALSE(RunRecord::Parse(r.Encode(), out, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(RunRecord, Base64IsStrict) {
    std::string out;
    EXPECT_TRUE(FromBase64("U0xSUg==", out, 16));
    EXPECT_EQ(out, "SLRR");
    // In turn: a missing pad, one pad too many, leftover bits that are not zero (h where g
    // belongs), a character outside the alphabet, padding in the middle, and data after the
    // padding.
    for (const char* bad : {"U0xSUg=", "U0xSU===", "U0xSUh==", "U0x*Ug==", "U0==U0xS", "U0xSUg==U0xS"})
        EXPECT_FALSE(FromBase64(bad, out, 16)) << bad;
    EXPECT_FALSE(FromBase64(ToBase64(std::string(20, 'x')), out, 16)) << "more than the bound";
}

} // namespace
} // namespace sl

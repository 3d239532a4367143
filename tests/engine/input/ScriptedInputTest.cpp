// Input scripts as a user writes them by hand or a tool writes them by the megabyte: strict numbers,
// clear errors that stay short, and the odd bytes editors leave behind.
#include "engine/input/ScriptedInput.h"
#include "engine/input/NumberText.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sl {
namespace {

// Feeds small scripts to the parser and checks both outcomes: a bad one returns false with a short
// message that names the line, a good one fills the event list. Tables pair each bad script with a
// fragment its error must contain, so the rest of the wording may change. Names in an event are
// turned back into text by the script that parsed it. One test goes further and attaches a script
// to an engine, to see events run in their frames. The number parsers are tested directly at the
// end.
struct BadScript {
    std::string script;
    const char* mentions;
};

TEST(ScriptedInput, BadLinesAreRefusedNamingTheLineAndWhatIsWrong) {
    // The two scripts with a NUL byte give their length, as a plain literal would end at that
    // byte: 17 counts the NUL, " key space down" and the newline. Columns count from 1, so the NUL
    // after the 13 bytes of "1.0 key space" is at column 14. The last case shows that a byte order
    // mark is refused anywhere but at the start of the script.
    const BadScript cases[] = {
        {"nan key space down\n", "line 1: expected a time in seconds"},
        {"1.0 key space down\ninf key space up\n", "line 2: expected a time"},
        {"1e3 key space down\n", "line 1: expected a time"},
        {"0x10 key space down\n", "line 1: expected a time"},
        {"-1 key space down\n", "line 1: expected a time"},
        {"+1 key space down\n", "line 1: expected a time"},
        {"99999999999 key space down\n", "line 1: expected a time"},
        {std::string("\0 key space down\n", 17), "line 1: control byte 0x00 at column 1"},
        {std::string("1.0 key space\0 down\n", 20), "line 1: control byte 0x00 at column 14"},
        {"1.0 touch 90 began 1 2\n", "line 1: a touch needs a whole id from 0 to 89"},
        {"1.0 touch 1.5 began 1 2\n", "line 1: a touch needs a whole id"},
        {"1.0 touch 1 began nan 2\n", "line 1: a touch needs x and y"},
        {"1.0 touch 1 began 1 1e400\n", "line 1: a touch needs x and y"},
        {"2.0 key space down\n1.0 key space up\n", "line 2: events must be in time order"},
        {"1.0 type\n", "line 1: type needs the text to type"},
        {"1.0 key space down\n\xEF\xBB\xBF"
         "2.0 key space up\n",
         "line 2: expected a time"},
    };
    for (const BadScript& c : cases) {
        ScriptedInput script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.script, error)) << c.script;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "said: " << error;
    }
}

// A verb the game adds: its words are checked as the script is read, the verb is named among the known
// actions, and it runs in the frame it is due with its target and word; a script without it refuses it.
TEST(ScriptedInput, AVerbTheGameAddsIsCheckedWhenReadAndRunWhenDue) {
    // Declared before the scripts because each verb's run keeps a reference to it.
    std::vector<std::string> heard;
    auto withVerb = [&heard](ScriptedInput& script) {
        ScriptVerb verb;
        verb.name = "wave";
        // An empty string accepts the line; any other text becomes the error, after the line
        // number. The missing target is tested first so that a bare "wave" is told about the hand
        // and not about the word.
        verb.check = [](std::string_view target, std::string_view word, std::string_view extra) {
            if (target.empty()) return std::string("wave needs a hand");
            if (word != "hello" && word != "bye") return std::string("a wave says hello or bye");
            if (!extra.empty()) return "unexpected " + ScriptedInput::Quote(extra);
            return std::string();
        };
        verb.run = [&heard](Engine& e, int line, const std::string& target, const std::string& word) {
            // The script's line number and the frame go into the record, so one comparison covers
            // the order, the words and the timing.
            heard.push_back(std::to_string(line) + " " + target + " " + word + " at frame " +
                            std::to_string(e.time.frameCount));
        };
        script.AddVerb(std::move(verb));
    };
    // The last case has no wave in it: it shows that an added verb joins the list of known
    // actions, after the built-in ones.
    const BadScript bad[] = {
        {"1.0 wave\n", "line 1: wave needs a hand"},
        {"1.0 wave left hi\n", "line 1: a wave says hello or bye"},
        {"1.0 wave left bye now\n", "line 1: unexpected 'now'"},
        {"1.0 jump\n", "(key touch click text type wave)"},
    };
    for (const BadScript& c : bad) {
        ScriptedInput script;
        withVerb(script);
        std::string error;
        EXPECT_FALSE(script.Parse(c.script, error)) << c.script;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "said: " << error;
    }
    {
        // Verbs belong to the script they were added to, so this one still refuses wave and leaves
        // it out of its list.
        ScriptedInput plain;
        std::string error;
        EXPECT_FALSE(plain.Parse("1.0 wave left hello\n", error));
        EXPECT_NE(error.find("unknown action 'wave' (key touch click text type)"), std::string::npos)
            << error;
    }
    test::TestEngine t;
    ScriptedInput script;
    withVerb(script);
    std::string error;
    // The trailing comment must be gone before the verb is checked, or its words would arrive as
    // extra and be refused.
    ASSERT_TRUE(script.Parse("0.5 wave left hello # a comment\n1.0 wave right bye\n", error)) << error;
    script.Attach(*t);
    // At 60 frames a second, 0.5 s falls on frame 30 and 1.0 s on frame 60; 70 frames pass both.
    t.Frames(70);
    const std::vector<std::string> expected = {"1 left hello at frame 30", "2 right bye at frame 60"};
    EXPECT_EQ(heard, expected);
}

TEST(ScriptedInput, AnyBadLineIsShownShortAndOnce) {
    // The first is far over the 65536-byte line limit. The second is 61440 bytes, which keeps its
    // line under the limit, so the error comes from the word itself and has to be cut there.
    const std::string huge(10 * 1024 * 1024, 'x'), long_(60 * 1024, 'x');
    const BadScript cases[] = {
        {"1.0 jump " + huge + "\n", "line 1: longer than 65536 bytes"},
        {"1.0 key space down\n2.0 key " + huge + " down\n", "line 2: longer than 65536 bytes"},
        {"1.0 jump" + long_ + "\n", "line 1: unknown action"},
        {"1.0 key " + long_ + " down\n", "line 1: unknown key"},
        {"1.0 click Button " + long_ + "\n", "line 1: unexpected"},
    };
    for (const BadScript& c : cases) {
        ScriptedInput script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.script, error));
        // Only the start of the error is printed, so a failure to shorten it does not flood the
        // test log with megabytes.
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error.substr(0, 200);
        EXPECT_LT(error.size(), 300u) << error.substr(0, 200);
        EXPECT_NE(error.find("..."), std::string::npos) << "a cut line says it was cut: " << error;
    }
}

TEST(ScriptedInput, AByteOrderMarkAndWindowsLineEndsAreTaken) {
    ScriptedInput script;
    std::string error;
    // The literal is split after the mark because a hex escape takes every hex digit that follows,
    // and the 0 of "0.5" would be read as part of it.
    ASSERT_TRUE(script.Parse("\xEF\xBB\xBF"
                             "0.5 key space down\r\n1 key space up\r\n2.25 text nameField snow fox\r\n",
                             error))
        << error;
    // Stops the test here on a wrong count, since the lines below index into the events.
    ASSERT_EQ(script.events().size(), 3u);
    EXPECT_DOUBLE_EQ(script.events()[0].time, 0.5);
    EXPECT_DOUBLE_EQ(script.events()[1].time, 1.0);
    EXPECT_EQ(script.Name(script.events()[2].data.names.target), "nameField");
    // An exact match, so a carriage return left on the end of the line would fail it.
    EXPECT_EQ(script.Name(script.events()[2].data.names.text), "snow fox");
}

TEST(ScriptedInput, TypedTextIsTakenVerbatimBesideTheEditingKeys) {
    ScriptedInput script;
    std::string error;
    // Three events share the time 1: only a time earlier than the one before is out of order.
    ASSERT_TRUE(
        script.Parse("1 key tab down\n1 key shift up\n1 key backspace down\n2 type snow # fox\n", error))
        << error;
    ASSERT_EQ(script.events().size(), 4u);
    EXPECT_EQ(script.events()[0].key(), Key::Tab);
    EXPECT_EQ(script.events()[1].key(), Key::Shift);
    EXPECT_EQ(script.events()[2].key(), Key::Backspace);
    EXPECT_EQ(script.events()[3].kind, ScriptEvent::Kind::Type);
    EXPECT_EQ(script.Name(script.events()[3].data.names.text), "snow # fox") << "a # in typed text is text";
}

TEST(ScriptedInput, AStreamOfManyLinesIsReadWhole) {
    // Built and read as a stream, as Load reads a file: nothing needs the whole text at once.
    std::stringstream in;
    constexpr int kLines = 200000;
    // Times are built from whole numbers: i = 57 gives 0.5 and i = 199999 gives 1999.9. Ten lines
    // in a row share each time and none goes back, so the order rule holds throughout.
    for (int i = 0; i < kLines; ++i)
        in << i / 100 << "." << (i % 100) / 10 << " " << (i % 2 ? "key space up" : "click Button") << "\n";
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.Parse(in, error)) << error;
    ASSERT_EQ(script.events().size(), size_t(kLines));
    // Even i writes a click, so the last one is at kLines - 2. Lines count from 1, which makes the
    // final event's line equal to kLines.
    EXPECT_EQ(script.Name(script.events()[kLines - 2].data.names.target), "Button");
    EXPECT_EQ(script.events().back().line, kLines);
}

// The value matters only when the text is taken; refused cases carry a 0 that is not compared.
struct NumberCase {
    const char* text;
    bool taken;
    double value;
};

TEST(NumberText, OnlyPlainFiniteDecimalsInRangeAreNumbers) {
    const NumberCase cases[] = {
        {"0", true, 0},   {"1.5", true, 1.5},  {".5", true, 0.5},  {"2.", true, 2},   {"-0", true, 0},
        {"10", true, 10}, {"10.01", false, 0}, {"-0.5", false, 0}, {"", false, 0},    {".", false, 0},
        {"-", false, 0},  {"nan", false, 0},   {"inf", false, 0},  {"1e1", false, 0}, {"0x1", false, 0},
        {" 1", false, 0}, {"1 ", false, 0},    {"+1", false, 0},   {"1,5", false, 0}, {"--1", false, 0},
    };
    for (const NumberCase& c : cases) {
        // Outside the allowed range, so a parse that reports success without writing its result
        // fails the comparison below.
        double v = -99;
        // Both ends of the range are allowed: "10" passes and "10.01" does not. "-0" passes as
        // well, since negative zero equals zero, while "-0.5" is below the range.
        EXPECT_EQ(ParseDecimal(c.text, -0.0, 10, v), c.taken) << "'" << c.text << "'";
        if (c.taken) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    uint64_t n = 0;
    EXPECT_TRUE(ParseWhole("18446744073709551615", UINT64_MAX, n));
    EXPECT_EQ(n, UINT64_MAX);
    // Unchecked 64-bit arithmetic would wrap this to 0 and take it as a small number.
    EXPECT_FALSE(ParseWhole("18446744073709551616", UINT64_MAX, n)) << "one past 64 bits";
    EXPECT_FALSE(ParseWhole("99999999999999999999999", UINT64_MAX, n));
    EXPECT_FALSE(ParseWhole("61", 60, n));
    // Leading zeros do not count against the limit, which is itself allowed.
    EXPECT_TRUE(ParseWhole("0060", 60, n));
    EXPECT_EQ(n, 60u);
    EXPECT_FALSE(ParseWhole("-1", 60, n));
    // The length of 5 keeps the NUL in the string; it and the newline each come out as a question
    // mark.
    EXPECT_EQ(ShortForMessage(std::string("a\0b\nc", 5)), "a?b?c");
    // Each character here is two bytes, so a limit of 3 falls inside the second one and the cut
    // moves back to 2 bytes.
    EXPECT_EQ(ShortForMessage("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9...") << "never cut inside a character";
}

} // namespace
} // namespace sl

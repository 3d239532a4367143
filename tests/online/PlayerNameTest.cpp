// One name rule for the board kept on this device, the game's HTTP client and the leaderboard server:
// each name of the table is taken by all of them or refused by all of them, and the name box on the
// game-over card takes each name they take whole.
#include "app/GameRunner.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/InputField.h"
#include "online/EmbeddedLeaderboard.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderboardWire.h"
#include "server/LeaderboardStore.h"
#include "server/LeaderboardTestSupport.h"
#include "server/ServerLog.h"
#include "support/TestEngine.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace sl::test {
namespace {

constexpr double kAnswerWaitSeconds = 20; // wall time; a bound for the client's worker, never an expectation

// Appends n whole copies, so n counts characters when s holds one encoded character: a three-byte
// s with n = 32 gives 96 bytes. The std::string(n, c) constructor could repeat only a single byte.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A JSON string of the name's bytes as they are: only quotes, backslashes and control bytes are escaped,
// so bytes that are not UTF-8 reach the server unchanged.
std::string RawJsonString(const std::string& s) {
    std::string out = "\"";
    // Reading the bytes as unsigned keeps those from 0x80 up out of the control branch; as signed
    // chars they would be negative and so below 0x20.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The name is a std::string so that it can hold a NUL byte; what is the label a failing check
// prints through SCOPED_TRACE.
struct NameCase {
    const char* what;
    std::string name;
    bool taken;
};

// The 32 and 33 character rows come in one, two and four byte forms, so a limit counted in bytes
// would fail: 32 four-byte characters are 128 bytes and taken. The last three rows border refused
// characters: U+200A comes just before U+200B, U+2010 just after U+200F and U+202F just after
// U+202E, which catches a range one step too wide. Some literals are split because a hex escape
// takes every hex digit after it, and the f of fox would join the byte before it.
std::vector<NameCase> Cases() {
    return {
        {"plain", "snowfox", true},
        {"spaces and markup", "<b>snow</b> & \"fox\"", true},
        {"32 characters", std::string(32, 'x'), true},
        {"32 two-byte characters (64 bytes)", Repeat("\xc3\xa9", 32), true},
        {"32 four-byte characters (128 bytes)", Repeat("\xf0\x9f\x8f\x82", 32), true},
        {"22 three-byte characters (66 bytes)", Repeat("\xe9\x9b\xaa", 22), true},
        {"32 three-byte characters (96 bytes)", Repeat("\xe9\x9b\xaa", 32), true},
        {"accents and CJK", "Sn\xc3\xb8r\xc3\xa9 \xe9\x9b\xaa", true},
        {"empty", "", false},
        {"33 characters", std::string(33, 'x'), false},
        {"33 two-byte characters", Repeat("\xc3\xa9", 33), false},
        {"33 four-byte characters", Repeat("\xf0\x9f\x8f\x82", 33), false},
        {"line feed", "snow\nfox", false},
        {"carriage return", "snow\rfox", false},
        {"tab", "snow\tfox", false},
        {"NUL inside", std::string("snow\0fox", 8), false},
        {"escape", "snow\x1b[31mfox", false},
        {"DEL", "snow\x7f", false},
        {"C1 next line U+0085",
         "snow\xc2\x85"
         "fox",
         false},
        {"C1 U+009F", "snow\xc2\x9f", false},
        {"line separator U+2028",
         "snow\xe2\x80\xa8"
         "fox",
         false},
        {"paragraph separator U+2029",
         "snow\xe2\x80\xa9"
         "fox",
         false},
        {"a lone continuation byte", "snow\x80", false},
        {"a cut two-byte character", "snow\xc3", false},
        {"a cut three-byte character", "snow\xe2\x80", false},
        {"an invalid lead byte", "snow\xff", false},
        {"an overlong slash", "snow\xc0\xaf", false},
        {"an overlong NUL", "snow\xc0\x80", false},
        {"a surrogate U+D800", "snow\xed\xa0\x80", false},
        {"past U+10FFFF", "snow\xf4\x90\x80\x80", false},
        {"zero-width space U+200B",
         "snow\xe2\x80\x8b"
         "fox",
         false},
        {"zero-width joiner U+200D",
         "snow\xe2\x80\x8d"
         "fox",
         false},
        {"right-to-left mark U+200F",
         "snow\xe2\x80\x8f"
         "fox",
         false},
        {"left-to-right embedding U+202A",
         "\xe2\x80\xaa"
         "snowfox",
         false},
        {"right-to-left override U+202E",
         "snow\xe2\x80\xae"
         "xof",
         false},
        {"word joiner U+2060",
         "snow\xe2\x81\xa0"
         "fox",
         false},
        {"left-to-right isolate U+2066",
         "\xe2\x81\xa6"
         "snowfox",
         false},
        {"pop directional isolate U+2069", "snowfox\xe2\x81\xa9", false},
        {"byte-order mark U+FEFF",
         "\xef\xbb\xbf"
         "snowfox",
         false},
        {"hair space U+200A, beside them",
         "snow\xe2\x80\x8a"
         "fox",
         true},
        {"hyphen U+2010, beside them",
         "snow\xe2\x80\x90"
         "fox",
         true},
        {"narrow no-break space U+202F, beside them",
         "snow\xe2\x80\xaf"
         "fox",
         true},
    };
}

// Turns an answer given by callback into a return value. The callback holds a pointer to this
// object, so the object must stay in place until the callback has run. The answer has no lock, so
// the callback must run on the thread that calls Get.
template <typename A> struct Awaited {
    std::optional<A> answer;
    std::function<void(const A&)> Callback() {
        return [this](const A& a) { answer = a; };
    }
    // Steps frames, with a little wall time for a worker thread, until the answer has come.
    const A& Get(TestEngine& e) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kAnswerWaitSeconds);
        while (!answer && std::chrono::steady_clock::now() < until) {
            e.Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(answer) << "no answer";
        // A timeout has been reported by now; the default A keeps the returned reference valid, so
        // the test can go on to its remaining checks.
        if (!answer) answer.emplace();
        return *answer;
    }
};

// Each name gets four verdicts, all compared with the table: ValidPlayerName alone, the device's
// board, a request sent straight to the server, and the HTTP client. The direct request matters
// because a client that refuses a name itself would hide what the server says to it.
TEST(PlayerName, TheDevicesBoardTheClientAndTheServerTakeAndRefuseTheSameNames) {
    server::ServerLog::SetQuiet(true);
    TestEngine e;
    TempDir dir;
    // The store is declared before the server that works on it, so it is destroyed after that
    // server; the directory is declared earlier still and outlives both.
    std::unique_ptr<server::LeaderboardStore> store =
        server::LeaderboardStore::Open(dir.str() + "/server.db");
    ASSERT_TRUE(store);
    server::ServerConfig config;
    // The loop sends dozens of names in quick succession from one address and player, and an
    // answer about pace would break its check for exactly 200 or 400.
    config.api.addressPerSecond = 0;
    config.api.playerPerSecond = 0;
    TestServer server(*store, config);
    auto client = server.Client();
    Answer session =
        Call(*client, "POST", "/v1/session", R"({"deviceSecret":"name-rule-device-0123456789"})");
    ASSERT_EQ(session.status, 200) << session.raw;
    const std::string token = session.body["token"];

    EmbeddedLeaderboard device((dir.path / "device").string(), "name-rule-device-secret-0123456789");
    Awaited<SessionAnswer> opened;
    device.StartGuestSession(opened.Callback());
    ASSERT_TRUE(opened.Get(e).ok);
    // No session is started for this client here, unlike for the device's board, so it has to
    // obtain one by itself before a name can be taken.
    HttpLeaderboard http("http://127.0.0.1:" + std::to_string(server.port()), (dir.path / "http").string());

    for (const NameCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidPlayerName(c.name), c.taken);

        Awaited<NameAnswer> onDevice;
        device.SetPlayerName(c.name, onDevice.Callback());
        const NameAnswer& d = onDevice.Get(e);
        EXPECT_EQ(d.ok, c.taken) << d.error;

        // The body is joined by hand because nlohmann's dump() throws by default on bytes that are
        // not UTF-8, and those rows have to reach the server too.
        Answer direct = Call(*client, "POST", "/v1/name", "{\"name\":" + RawJsonString(c.name) + "}", token);
        EXPECT_EQ(direct.status, c.taken ? 200 : 400) << direct.raw;
        if (c.taken) {
            EXPECT_EQ(direct.body["name"], c.name);
        }

        Awaited<NameAnswer> viaClient;
        http.SetPlayerName(c.name, viaClient.Callback());
        const NameAnswer& h = viaClient.Get(e);
        EXPECT_EQ(h.ok, c.taken) << h.error;
        // A client that could not reach the server would also report ok as false, and each refused
        // row would then pass for the wrong reason.
        EXPECT_FALSE(h.offline);
        if (!c.taken) {
            EXPECT_EQ(d.error, h.error) << "the same words from the device's board and the client";
        }
    }
}

// Typed into the play scene's own name box, every name the rule takes stays whole; typing stops at the
// rule's length, so what the box holds is never too long for it.
TEST(PlayerName, TheNameBoxOnTheGameOverCardTakesEveryNameTheRuleTakesWhole) {
    Log::SetQuiet(true);
    TempDir dir;
    Options options;
    options.headless = true;
    options.scene = "PlayScene";
    options.dataDir = (dir.path / "data").string();
    GameRunner runner(options);
    std::string err;
    ASSERT_TRUE(runner.Init(err)) << err;
    InputField* box = nullptr;
    // There is no break, so the last object of that name wins. A missing object and an object
    // without an InputField both leave box null and end the test at the assertion.
    for (auto& o : runner.engine().activeScene().objects())
        if (o->name() == "playerNameInputField") box = o->GetComponent<InputField>();
    ASSERT_NE(box, nullptr);
    // The text is cleared before editing begins, so each case starts from an empty box; the result
    // is a copy of what the box kept.
    auto typed = [box](const std::string& keys) {
        box->text.clear();
        box->BeginEdit();
        box->Type(keys);
        return box->text;
    };
    for (const NameCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string held = typed(c.name);
        if (c.taken) {
            EXPECT_EQ(held, c.name);
        }
        size_t chars = 0;
        // The length is checked for refused names too, but only where the held text can be
        // counted. What a refused name turns into is otherwise left open.
        if (CountUtf8Chars(held, chars)) {
            EXPECT_LE(chars, kMaxPlayerNameChars);
        }
    }
    // The expected lengths are written out as 32, so a changed limit fails here even if the box
    // and the rule change together.
    EXPECT_EQ(typed(std::string(40, 'x')), std::string(32, 'x'));
    // Of 120 bytes typed, 96 stay: the box counts characters and cuts between them, not inside
    // one.
    EXPECT_EQ(typed(Repeat("\xe9\x9b\xaa", 40)), Repeat("\xe9\x9b\xaa", 32));
}

} // namespace
} // namespace sl::test

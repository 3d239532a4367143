// The play scene's interface animations on the real engine at 1/60 s: the floating message's pop, rise
// and fade and its restart, the game-over panel's slides, the gem counter's pulse, the new-best pulse,
// the tutorial fades and the two animations only scene bindings use.
#include "ui/UITween.h"
#include "engine/core/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TweenSystem.h"
#include "support/TestEngine.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl {
namespace {

// Room for float rounding that builds up over the frames; end values that must be met exactly are
// compared without it.
constexpr float kTol = 1e-3f;
const glm::vec4 kMessageColour{1, 0.5f, 0.25f, 0.9f};
// Not zero, so that the message's local height of 200 and its world height of 300 differ and a
// mix-up of the two shows.
constexpr float kCanvasY = 100;  // the message's parent sits here
constexpr float kMessageY = 200; // the message's local height in the scene

// Builds a small scene with the objects a UITween refers to and runs one frame to start it. Tests
// then call an animation, step a set number of frames and compare transforms, colours and the
// number of tweens left.
class UITweenTest : public ::testing::Test {
  protected:
    test::TestEngine t;
    // Initialised from t, so it must stay declared after it.
    TweenSystem& tw = t->tweenSystem();
    UITween* ui = nullptr;
    GameObject* message = nullptr;
    Text* text = nullptr;
    GameObject* panel = nullptr;
    GameObject* currency = nullptr;
    GameObject* newBest = nullptr;
    GameObject* retry = nullptr;
    GameObject* startText = nullptr;
    Image* tutorial1 = nullptr;
    Image* tutorial2 = nullptr;

    void SetUp() override {
        t->Build([&] {
            GameObject& canvas = t->CreateObject("Canvas");
            canvas.transform().SetLocalPosition({0, kCanvasY, 0});
            message = &t->CreateObject("messageText", &canvas.transform());
            message->transform().SetLocalPosition({0, kMessageY, 0});
            text = &message->AddComponent<Text>();
            text->color = kMessageColour;
            panel = &t->CreateObject("GameOverPanel", &canvas.transform());
            panel->transform().SetLocalPosition({0, 165, 0});
            currency = &t->CreateObject("CurrencyPanel", &canvas.transform());
            newBest = &t->CreateObject("NewBestScore", &canvas.transform());
            retry = &t->CreateObject("RetryButton", &canvas.transform());
            // Starts at nothing, so that the bounce has the whole way to 1 to grow.
            retry->transform().SetLocalScale(glm::vec3(0));
            startText = &t->CreateObject("StartText", &canvas.transform());
            GameObject& tutorial = t->CreateObject("Tutorial", &canvas.transform());
            tutorial1 = &t->CreateObject("TutorialImage1", &tutorial.transform()).AddComponent<Image>();
            tutorial2 = &t->CreateObject("TutorialImage2", &tutorial.transform()).AddComponent<Image>();
            // Both pictures start invisible, which gives the fade-in its full range from 0 to 1.
            tutorial1->color.a = 0;
            tutorial2->color.a = 0;

            // The references are set within the build, before the frame in which the component
            // starts and takes the message's text, colour and position.
            ui = &t->CreateObject("UITween").AddComponent<UITween>();
            ui->retryButton = retry;
            ui->gameOverPanel = panel;
            ui->startText = startText;
            ui->currencyPanel = currency;
            ui->messageTextObj = message;
            ui->newBestScore = newBest;
            ui->tutorialImage_1 = tutorial1;
            ui->tutorialImage_2 = tutorial2;
        });
        t.Frames(1); // the scene starts the component
    }
    // Rounds because differences of times can fall just short of a whole frame: 1.0 - 0.8 times 60
    // is slightly under 12, and cutting it off would lose a frame.
    void Seconds(double s) { t.Frames(int(std::lround(s * 60))); }
    float MessageY() const { return message->transform().localPosition().y; }
    glm::vec3 MessageScale() const { return message->transform().localScale(); }
};

TEST_F(UITweenTest, StartTakesTheMessageTextWithItsColourAndWorldPosition) {
    EXPECT_EQ(ui->messageText, text);
    EXPECT_EQ(ui->originalColor, kMessageColour);
    EXPECT_EQ(ui->messageTextObjPosition, glm::vec3(0, kCanvasY + kMessageY, 0));
}

// The pop takes the first 0.3 s, the rise runs from 0.8 s to 1.8 s and the fade begins at 1.0 s.
// The samples lie at the ends of these spans and inside them.
TEST_F(UITweenTest, AMessagePopsRisesAndFadesOnItsTimeline) {
    // Set to 1 so that the first sample, 0.3, can only come from the call itself.
    message->transform().SetLocalScale(glm::vec3(1));
    ui->gamePlayMessage();
    struct Moment {
        double at; // seconds after the message
        float y, scaleX, scaleZ, alpha;
    };
    // 182 units, covered evenly in one second: at 1.0 s a fifth is done, giving 236.4, and at 1.3
    // s half, giving 291. The alpha drops by 1 per second, so 0.3 s of fading turns 0.9 into 0.6.
    const float rise = 382 - kMessageY;
    const Moment timeline[] = {
        {0.0, kMessageY, 0.3f, 0.2f, 0.9f},
        {0.15, kMessageY, 0.75f, 0.7f, 0.9f},
        {0.3, kMessageY, 1.2f, 1.2f, 0.9f},
        {0.8, kMessageY, 1.2f, 1.2f, 0.9f},
        {1.0, kMessageY + rise * 0.2f, 1.2f, 1.2f, 0.9f},
        {1.3, kMessageY + rise * 0.5f, 1.2f, 1.2f, 0.6f},
        {1.8, 382, 1.2f, 1.2f, 0.1f},
        {1.9, 382, 1.2f, 1.2f, 0.0f},
        {3.0, 382, 1.2f, 1.2f, 0.0f},
    };
    double now = 0;
    for (const Moment& m : timeline) {
        // Steps only the time since the last sample. The first sample steps no frame and so checks
        // what the call sets at once.
        Seconds(m.at - now);
        now = m.at;
        EXPECT_NEAR(MessageY(), m.y, kTol) << "at " << m.at;
        EXPECT_NEAR(MessageScale().x, m.scaleX, kTol) << "at " << m.at;
        EXPECT_NEAR(MessageScale().y, m.scaleX, kTol) << "at " << m.at;
        EXPECT_NEAR(MessageScale().z, m.scaleZ, kTol) << "at " << m.at;
        EXPECT_NEAR(text->color.a, m.alpha, kTol) << "at " << m.at;
        EXPECT_EQ(glm::vec3(text->color), glm::vec3(kMessageColour)) << "only the alpha fades";
    }
    EXPECT_EQ(message->transform().position().y, kCanvasY + 382);
    EXPECT_EQ(tw.CountOn(*message), 0u) << "the text stays invisible with nothing left running";
}

TEST_F(UITweenTest, ASecondMessageHalfASecondLaterRestartsTheWholeSequence) {
    ui->gamePlayMessage();
    Seconds(0.5);
    ASSERT_NEAR(MessageScale().x, 1.2f, kTol);
    ui->gamePlayMessage();
    EXPECT_EQ(MessageScale(), glm::vec3(0.3f, 0.3f, 0.2f));
    // Pop, rise and fade of the second message. Had the first one's waiting rise and fade
    // survived, there would be five.
    EXPECT_EQ(tw.CountOn(*message), 3u) << "the first message's pending rise and fade are gone";
    Seconds(0.8); // 1.3 s after the first: its rise and fade would be half way
    EXPECT_NEAR(MessageY(), kMessageY, kTol);
    EXPECT_NEAR(text->color.a, 0.9f, kTol);
    // Now 1.3 s after the second message, so its own rise is half way, at 291.
    Seconds(0.5);
    EXPECT_NEAR(MessageY(), (kMessageY + 382) / 2, kTol);
    EXPECT_NEAR(text->color.a, 0.6f, kTol);
    Seconds(0.6);
    EXPECT_NEAR(MessageY(), 382, kTol);
    EXPECT_NEAR(text->color.a, 0, kTol);
}

TEST_F(UITweenTest, AMessageDuringTheRiseAndFadeJumpsBackToTheStoredPositionAndColour) {
    ui->gamePlayMessage();
    // The rise is 0.7 s in, at about 327, and the fade 0.5 s in, at 0.4, so both are under way
    // when the next message comes.
    Seconds(1.5);
    ASSERT_GT(MessageY(), kMessageY + 100);
    ASSERT_LT(text->color.a, 0.5f);
    ui->gamePlayMessage();
    // Compared in world space, where the stored position has its height of 300.
    EXPECT_EQ(message->transform().position(), glm::vec3(0, kCanvasY + kMessageY, 0));
    EXPECT_EQ(text->color, kMessageColour);
    EXPECT_EQ(MessageScale(), glm::vec3(0.3f, 0.3f, 0.2f));
    Seconds(0.3);
    EXPECT_NEAR(MessageY(), kMessageY, kTol) << "the cancelled rise moves it no further";
    EXPECT_EQ(text->color, kMessageColour) << "the cancelled fade calls back no more";
}

// The slide covers 965 units, from -800 to 165, in 0.45 s. A third of the way in time, the curve
// 4t³ gives 4/27, about 143 units, so the panel is near -657; the way out mirrors this.
TEST_F(UITweenTest, TheGameOverPanelJumpsBelowTheScreenThenSlidesInAndOut) {
    ui->slideReset();
    EXPECT_EQ(panel->transform().localPosition(), glm::vec3(0, -800, 0));
    ui->slideInGameOverPanel();
    Seconds(0.15); // a third of the slide: in-out cubic gives 4/27
    EXPECT_NEAR(panel->transform().localPosition().y, -800 + 965 * 4.0f / 27, kTol);
    Seconds(0.3);
    EXPECT_EQ(panel->transform().localPosition(), glm::vec3(0, 165, 0));
    ui->slideOutGameOverPanel();
    Seconds(0.15);
    EXPECT_NEAR(panel->transform().localPosition().y, 165 - 965 * 4.0f / 27, kTol);
    Seconds(0.3);
    EXPECT_EQ(panel->transform().localPosition(), glm::vec3(0, -800, 0));
    EXPECT_EQ(tw.CountOn(*panel), 0u);
}

// Three frames up and three down, each changing the scale by 0.2 / 3: 1.067, 1.133, 1.2, then back
// the same way to 1.
TEST_F(UITweenTest, TheGemCounterGrowsToOnePointTwoAndBackToOneInATenthOfASecond) {
    ui->scaleCurrency();
    const float perFrame = 0.2f / 3;
    const float expected[] = {1 + perFrame,    1 + 2 * perFrame,    1.2f,
                              1.2f - perFrame, 1.2f - 2 * perFrame, 1.0f};
    for (int frame = 0; frame < 6; ++frame) {
        t.Frames(1);
        EXPECT_NEAR(currency->transform().localScale().x, expected[frame], kTol) << "frame " << frame + 1;
    }
    EXPECT_EQ(currency->transform().localScale(), glm::vec3(1));
    EXPECT_EQ(tw.CountOn(*currency), 0u);
}

// A second call adds a pulse and does not replace the first. Both start on the same frame and stay
// in step, so the scale is what one alone would give.
TEST_F(UITweenTest, NewBestTwiceRunsTwoEndlessPulses) {
    ui->newBestEffect();
    ui->newBestEffect();
    EXPECT_EQ(tw.CountOn(*newBest), 2u);
    struct Sample {
        double at;
        float scale;
    };
    // Each leg takes 1.2 s between 1 and 0.55, so a full pulse takes 2.4 s. The sample at 7.8 s is
    // three pulses plus 0.6 s and must equal the first one.
    const Sample samples[] = {{0.6, 0.775f}, {1.2, 0.55f}, {2.4, 1.0f}, {7.8, 0.775f}, {8.4, 0.55f}};
    double now = 0;
    for (const Sample& s : samples) {
        Seconds(s.at - now);
        now = s.at;
        EXPECT_NEAR(newBest->transform().localScale().x, s.scale, kTol) << "at " << s.at;
    }
    EXPECT_EQ(tw.CountOn(*newBest), 2u);
}

// Both pictures change evenly with time, so a quarter second into the fade-out leaves 0.75.
TEST_F(UITweenTest, TheTutorialPicturesFadeInAndOutOverASecond) {
    ui->fadeInTutorial();
    Seconds(0.5);
    EXPECT_NEAR(tutorial1->alpha(), 0.5f, kTol);
    EXPECT_NEAR(tutorial2->alpha(), 0.5f, kTol);
    Seconds(0.5);
    EXPECT_EQ(tutorial1->alpha(), 1);
    EXPECT_EQ(tutorial2->alpha(), 1);
    ui->fadeOutTutorial();
    Seconds(0.25);
    EXPECT_NEAR(tutorial1->alpha(), 0.75f, kTol);
    EXPECT_NEAR(tutorial2->alpha(), 0.75f, kTol);
    Seconds(0.75);
    EXPECT_EQ(tutorial1->alpha(), 0);
    EXPECT_EQ(tutorial2->alpha(), 0);
}

// Runs two independent animations on one clock, so each wait below serves both.
TEST_F(UITweenTest, TheRetryButtonBouncesInAfterItsDelayAndTheStartTextPulses) {
    ui->popRetryButton();
    ui->pulseStartText();
    Seconds(0.4);
    EXPECT_EQ(retry->transform().localScale(), glm::vec3(0)) << "still waiting";
    Seconds(0.35);
    // The bounce runs from 0.4 s to 1.1 s, so this is its middle, where the bounce-out curve gives
    // 0.765625. The start text is half way through a 1.5 s leg eased by a sine: 1 - cos 45° =
    // 0.292893 of its 0.04.
    EXPECT_NEAR(retry->transform().localScale().x, 0.765625f, kTol);
    EXPECT_NEAR(startText->transform().localScale().x, 1 + 0.04f * 0.292893f, kTol);
    Seconds(0.35);
    EXPECT_EQ(retry->transform().localScale(), glm::vec3(1));
    Seconds(0.4);
    EXPECT_NEAR(startText->transform().localScale().x, 1.04f, kTol);
    Seconds(1.5);
    EXPECT_NEAR(startText->transform().localScale().x, 1.0f, kTol);
    // The pulse is still there after a full round of 3 s, as it repeats.
    EXPECT_EQ(tw.CountOn(*startText), 1u);
}

TEST(UITweenWithoutReferences, EveryOperationIsSkippedSafely) {
    test::TestEngine t;
    UITween* ui = nullptr;
    t->Build([&] { ui = &t->CreateObject("UITween").AddComponent<UITween>(); });
    t.Frames(1);
    EXPECT_EQ(ui->messageText, nullptr);
    ui->slideReset();
    ui->slideInGameOverPanel();
    ui->slideOutGameOverPanel();
    ui->scaleCurrency();
    ui->gamePlayMessage();
    ui->newBestEffect();
    ui->fadeInTutorial();
    ui->fadeOutTutorial();
    ui->popRetryButton();
    ui->pulseStartText();
    // Lets frames pass after the calls, so that a step put off until later would run too.
    t.Frames(2);
    EXPECT_EQ(t->tweenSystem().activeCount(), 0u);
}

// The message has no parent here, so its local and world heights are the same.
TEST(UITweenWithoutText, TheMessageStillPopsAndRises) {
    test::TestEngine t;
    UITween* ui = nullptr;
    GameObject* message = nullptr;
    t->Build([&] {
        message = &t->CreateObject("messageText");
        ui = &t->CreateObject("UITween").AddComponent<UITween>();
        ui->messageTextObj = message;
    });
    t.Frames(1);
    ui->gamePlayMessage();
    EXPECT_EQ(t->tweenSystem().CountOn(*message), 2u) << "no colour fade without a text";
    // Two seconds, past the end of the rise at 1.8 s.
    t.Frames(120);
    EXPECT_EQ(message->transform().localPosition().y, 382);
}

} // namespace
} // namespace sl

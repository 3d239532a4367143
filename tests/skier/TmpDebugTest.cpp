/*
 * Plays the scene on autopilot and prints the skier's position, heading and steering target, plus
 * the active objects of four names, until game over or 36,000 steps. It asserts nothing; the SEED
 * and FROM environment variables choose the run and the first frame to print.
 */
#include "app/GameRunner.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "skier/Autopilot.h"
#include "skier/Player.h"
#include <gtest/gtest.h>
#include <cstdlib>
namespace sl::test {
TEST(TmpDebug, Bot) {
    Log::SetQuiet(true);
    int seed = atoi(getenv("SEED") ? getenv("SEED") : "2");
    int from = atoi(getenv("FROM") ? getenv("FROM") : "0");
    Options o; o.headless = true; o.scene = "PlayScene"; o.seed = seed; o.autopilot = true;
    GameRunner r(o); std::string err; r.Init(err); r.engine().SetPrefs(Prefs::InMemory());
    Engine& e = r.engine();
    for (int f = 0; f < 60*600 && GameManager::Instance->state != GameState::levelGameOver; ++f) {
        r.Step();
        // Prints on multiples of 6 only: FROM=100 starts at frame 102.
        if (f < from || f % 6) continue;
        Player* p = e.FindObjectOfType<Player>();
        glm::vec3 q = p->transform().position();
        std::string extra;
        for (auto& ob : e.activeScene().objects()) {
            if (!ob->activeInHierarchy()) continue;
            // The printed y is relative to the skier, while x is a world position.
            if (ob->name() == "YetiBody" || ob->name() == "SnowBall" || ob->name() == "AvalancheBody" || ob->name() == "GoatHit") { glm::vec3 y = ob->transform().position(); char b[80]; snprintf(b, 80, " %s(%.1f,%.1f)", ob->name().c_str(), y.x, y.y - q.y); extra += b; }
        }
        printf("f %d x %.2f y %.1f h %.2f tgt %.1f%s\n", f, q.x, q.y, p->heading(), r.autopilot()->targetX(), extra.c_str());
    }
}
}

#pragma once
// A fresh engine per test with one empty scene loaded, quiet logs and an in-memory store.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

#include <memory>

namespace sl::test {

struct TestEngine {
    std::unique_ptr<Engine> engine;
    explicit TestEngine(bool withScene = true) {
        Log::SetQuiet(true);
        engine = std::make_unique<Engine>();
        engine->SetPrefs(Prefs::InMemory());
        if (withScene) {
            engine->RegisterScene("Empty", 0, [](Scene&) {});
            engine->LoadSceneNow("Empty");
        }
    }
    Engine& operator*() { return *engine; }
    Engine* operator->() { return engine.get(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step();
    }
};

} // namespace sl::test

/*
 * Carries calls between the game and the web page around it in an Emscripten build. The page calls
 * the exported C functions at the end, which forward to PageBridge methods that find the running
 * engine and do nothing without one. The other way, Install and FollowEditing call hooks on the
 * page's Module object, skipping a hook the page does not define. In other builds those two do
 * nothing.
 */
#include "app/PageBridge.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/store/Prefs.h"
#include "engine/ui/InputField.h"
#include "game/Settings.h"
#include "skier/Player.h"
#include "ui/SettingsPanel.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sl {

void PageBridge::Install(Engine& e) {
#ifdef __EMSCRIPTEN__
    e.setFullscreen = [](bool on) {
        EM_ASM(
            {
                if (Module['setFullscreen']) Module['setFullscreen']($0 != 0);
            },
            on);
    };
    // Browsers grant full screen only on a user's action, so a run starts with the setting
    // recorded as off.
    if (e.hasPrefs()) settings::RememberFullscreen(e, false);
#else
    (void)e;
#endif
}

void PageBridge::FollowEditing(const InputField* editing) {
#ifdef __EMSCRIPTEN__
    // Remembers the last field reported, so the page hears only when editing moves or ends, not on
    // every call.
    static const InputField* shown = nullptr;
    if (editing == shown) return;
    shown = editing;
    EM_ASM(
        {
            if (Module['textField']) Module['textField']($0 != 0, $1 ? UTF8ToString($1) : "");
        },
        editing != nullptr, editing ? editing->text.c_str() : nullptr);
#else
    (void)editing;
#endif
}

// The run's gems go into the store before Save, or the written file would lack them.
void PageBridge::SaveNow() {
    Engine* e = Engine::Current();
    if (!e) return;
    if (Player* p = e->FindObjectOfType<Player>()) p->saveGemsSoFar();
    if (e->hasPrefs()) e->prefs().Save();
}

void PageBridge::Type(const char* utf8) {
    Engine* e = Engine::Current();
    if (e && utf8) e->input().TextEvent(utf8);
}

void PageBridge::PressKey(FieldKey key) {
    Engine* e = Engine::Current();
    if (!e) return;
    const Key k = key == FieldKey::Enter ? Key::Enter : Key::Escape;
    // Press and release go together, so the key is not left held down.
    e->input().KeyEvent(k, true);
    e->input().KeyEvent(k, false);
}

void PageBridge::FullscreenChanged(bool on) {
    Engine* e = Engine::Current();
    if (!e || !e->hasPrefs()) return;
    settings::RememberFullscreen(*e, on);
    if (SettingsPanel* panel = e->FindObjectOfType<SettingsPanel>()) panel->Refresh();
}

} // namespace sl

#ifdef __EMSCRIPTEN__
extern "C" {
EMSCRIPTEN_KEEPALIVE void snowline_page_save() {
    sl::PageBridge::SaveNow();
}
EMSCRIPTEN_KEEPALIVE void snowline_page_type(const char* utf8) {
    sl::PageBridge::Type(utf8);
}
EMSCRIPTEN_KEEPALIVE void snowline_page_key(int key) {
    // The page sends a plain number; values other than these two are dropped before the cast.
    if (key == int(sl::PageBridge::FieldKey::Enter) || key == int(sl::PageBridge::FieldKey::Escape))
        sl::PageBridge::PressKey(sl::PageBridge::FieldKey(key));
}
EMSCRIPTEN_KEEPALIVE void snowline_page_fullscreen(int on) {
    sl::PageBridge::FullscreenChanged(on != 0);
}
}
#endif

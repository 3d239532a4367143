/*
 * Keeps the name field in step with the stored name and shows a short note once a name request is
 * answered. Start and OnEnable fill the field; NameAnswered stores an accepted name, then words,
 * colours and shows the note, which the HideNote routine takes away again.
 */
#include "ui/NameEntry.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/store/Prefs.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "online/LeaderboardService.h"
#include "ui/MenuWidgets.h"
#include "ui/Palette.h"

namespace sl {

namespace {} // namespace

std::string NameEntry::StoredName() {
    Engine* e = Engine::Current();
    // No engine, no prefs or no saved key yields an empty name.
    if (!e || !e->hasPrefs() || !e->prefs().HasKey(kNameKey)) return {};
    return e->prefs().GetString(kNameKey);
}

void NameEntry::Start() {
    menu::Show(note, false);
    ShowStoredName();
}

void NameEntry::OnEnable() {
    ShowStoredName();
}

void NameEntry::ShowStoredName() {
    if (!field) return;
    Engine* e = Engine::Current();
    // What the player is typing stays as it is.
    if (e && e->focus().EditingField(*e) == field) return;
    field->text = StoredName();
}

void NameEntry::NameAnswered(const NameAnswer& answer) {
    Engine& e = Engine::Get();
    if (answer.ok) {
        // When an accepted answer carries no name, the text in the field is stored instead.
        const std::string& name = answer.name.empty() && field ? field->text : answer.name;
        if (e.hasPrefs()) e.prefs().SetString(kNameKey, name);
    }
    if (noteText) noteText->SetText(answer.ok ? kSavedText : answer.offline ? kOfflineText : kRefusedText);
    if (noteBox) noteBox->color = answer.ok ? palette::kSaved : palette::kNotSaved;
    menu::Show(note, true);
    // The earlier countdown must end first, or it would hide this newer note too soon.
    StopRoutine(noteRoutine_);
    noteRoutine_ = StartRoutine(HideNote());
}

Routine NameEntry::HideNote() {
    co_await Wait{kNoteSeconds};
    menu::Show(note, false);
}

} // namespace sl

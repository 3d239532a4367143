#pragma once
// A one-line text input with a submit event. While it has the keyboard focus (FocusNavigator) it takes
// the typing: characters go in at the caret, Backspace erases before it, Left and Right move it, Enter
// submits, Escape puts back the text it had when the focus came.
#include "engine/core/Component.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

class InputField : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    static constexpr size_t kMaxUtf8Bytes = 4; // of one character
    // The most characters typing puts in; its owner sets it to what the text is for.
    size_t maxChars = 64;
    std::string text;
    std::vector<std::function<void(const std::string&)>> onSubmit;
    // Sets the text and runs the submit handlers. The text is taken as given, for the handlers to judge,
    // and only cut (on a character boundary) past the bytes maxChars characters can take, so a label
    // never gets overlong text.
    void Submit(const std::string& typed);

    // --- editing, for the focus navigator ---
    // The focus came: remembers the text to put back on Escape; the caret goes to the end.
    void BeginEdit();
    // Applies a frame's typing (Input::typed: characters, and Input::kBackspace erases).
    void Type(std::string_view typed);
    void MoveCaret(int characters); // negative: to the left
    void CancelEdit();
    // The caret as a byte offset into `text`, always on a character boundary.
    size_t caret() const;

  private:
    std::string before_;
    size_t caret_ = 0;
};

} // namespace sl

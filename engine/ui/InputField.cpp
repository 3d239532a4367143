/*
 * Cuts typed input to the limit and hands it to the submit handlers.
 */
#include "engine/ui/InputField.h"

namespace sl {

void InputField::Submit(const std::string& typed) {
    text = typed.substr(0, kMaxChars);
    // Iterates over a copy, so a handler may add or remove handlers.
    auto handlers = onSubmit;
    for (auto& h : handlers)
        h(text);
}

} // namespace sl

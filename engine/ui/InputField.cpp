#include "engine/ui/InputField.h"

#include "engine/input/Input.h"

#include <algorithm>

namespace sl {

namespace {
bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// The byte length of the UTF-8 character led by `c` (1 for a stray byte).
size_t LengthOf(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}
// The characters of `s` (continuation bytes not counted).
size_t CharsIn(const std::string& s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return !Continuation(c); }));
}
// The longest prefix of `s` within `limit` bytes that ends on a character boundary.
size_t CutWithin(const std::string& s, size_t limit) {
    if (s.size() <= limit) return s.size();
    size_t n = limit;
    while (n > 0 && Continuation(s[n]))
        --n;
    return n;
}
} // namespace

void InputField::Submit(const std::string& typed) {
    text = typed.substr(0, CutWithin(typed, maxChars * kMaxUtf8Bytes));
    caret_ = std::min(caret_, text.size());
    auto handlers = onSubmit;
    for (auto& h : handlers)
        h(text);
}

void InputField::BeginEdit() {
    before_ = text;
    caret_ = text.size();
}

size_t InputField::caret() const {
    size_t c = std::min(caret_, text.size());
    while (c > 0 && c < text.size() && Continuation(text[c]))
        --c;
    return c;
}

void InputField::Type(std::string_view typed) {
    size_t at = caret();
    size_t chars = CharsIn(text);
    for (size_t i = 0; i < typed.size();) {
        const auto c = static_cast<unsigned char>(typed[i]);
        if (typed[i] == Input::kBackspace) {
            size_t from = at;
            while (from > 0 && Continuation(text[from - 1]))
                --from;
            if (from > 0) {
                --from;
                --chars;
            }
            text.erase(from, at - from);
            at = from;
            ++i;
            continue;
        }
        const size_t len = LengthOf(c);
        if (i + len > typed.size()) break; // a character cut short
        // Control characters never go into a name; what does not fit is dropped whole.
        if (c >= 0x20 && c != 0x7F && chars < maxChars) {
            text.insert(at, typed.substr(i, len));
            at += len;
            ++chars;
        }
        i += len;
    }
    caret_ = at;
}

void InputField::MoveCaret(int characters) {
    size_t at = caret();
    for (; characters < 0 && at > 0; ++characters) {
        --at;
        while (at > 0 && Continuation(text[at]))
            --at;
    }
    for (; characters > 0 && at < text.size(); --characters) {
        ++at;
        while (at < text.size() && Continuation(text[at]))
            ++at;
    }
    caret_ = at;
}

void InputField::CancelEdit() {
    text = before_;
    caret_ = text.size();
}

} // namespace sl

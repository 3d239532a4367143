#pragma once
// A static event: handlers run synchronously in registration order. A handler owned by a component is
// skipped once that component is destroyed, so an event never calls into a destroyed component.
#include "engine/core/Component.h"

#include <functional>
#include <memory>
#include <vector>

namespace sl {

template <typename... Args> class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    // Registers a handler; `owner` (may be null) is the component whose life bounds the handler.
    Token Add(const Component* owner, Handler h) {
        Token t = ++next_;
        entries_.push_back(
            {t, owner ? owner->lifeToken() : std::weak_ptr<const bool>{}, owner != nullptr, std::move(h)});
        return t;
    }
    void Remove(Token t) {
        for (auto& e : entries_)
            if (e.token == t) e.removed = true;
        Compact();
    }
    void Invoke(Args... args) {
        ++depth_;
        // Handlers added while the event runs are not called this time.
        const size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            Entry& e = entries_[i];
            if (e.removed) continue;
            if (e.owned) {
                auto alive = e.life.lock();
                if (!alive || !*alive) continue;
            }
            Handler h = e.handler; // the entry may be removed by its own handler
            h(args...);
        }
        --depth_;
        Compact();
    }
    size_t size() const { return entries_.size(); }
    // Whether an Invoke now would call any handler.
    bool HasLive() const {
        for (const Entry& e : entries_) {
            if (e.removed) continue;
            if (!e.owned) return true;
            if (auto alive = e.life.lock(); alive && *alive) return true;
        }
        return false;
    }
    void Clear() { entries_.clear(); }

  private:
    struct Entry {
        Token token;
        std::weak_ptr<const bool> life;
        bool owned;
        Handler handler;
        bool removed = false;
    };
    void Compact() {
        if (depth_ > 0) return;
        std::erase_if(entries_, [](const Entry& e) { return e.removed || (e.owned && e.life.expired()); });
    }
    std::vector<Entry> entries_;
    Token next_ = 0;
    int depth_ = 0;
};

} // namespace sl

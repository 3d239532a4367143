#pragma once
// Watches an X server's top-level windows from outside the program that opens them: every size and
// place the server gave each window, in order, as the server itself reports them. Events queue on
// the watch's own connection while the program runs, so nothing depends on timing.
#include <ostream>
#include <string>
#include <vector>

namespace sl::test {

class XWindowWatch {
  public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Geometry& g) {
            return os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
        }
    };
    explicit XWindowWatch(const std::string& display);
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;
    bool connected() const { return display_ != nullptr; }

    // The geometries of the last window that was shown, from its creation on, each change once.
    std::vector<Geometry> ShownWindowHistory();

  private:
    void* display_ = nullptr;
};

} // namespace sl::test

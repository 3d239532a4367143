#pragma once
// A screen that offers a tap area to start the run. Those that play without looking at the screen
// (the autopilot) ask whether one is offered, and take it, as a player would, rather than a key.
namespace sl {

class StartAreaScreen {
  public:
    virtual ~StartAreaScreen() = default;
    virtual bool offersStartArea() const = 0;
};

} // namespace sl

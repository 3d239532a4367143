#pragma once
// A scene: the objects it owns, its name and build index.
#include "engine/core/GameObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sl {

class Scene {
  public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }

    // Creates an empty object at the root (or under `parent`).
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // Moves an object (with its children) into another scene, keeping it alive.
    void MoveTo(GameObject& go, Scene& target);
    // Frees objects marked destroyed. Engine internal, end of frame.
    void ReapDestroyed();
    void DestroyAll();

  private:
    std::string name_;
    int buildIndex_;
    std::vector<std::unique_ptr<GameObject>> objects_;
};

} // namespace sl

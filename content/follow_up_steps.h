// FollowUpSteps: an ordered list of actions run once something is there
// (an avatar package). Unlike a scene event, copies keep every action:
// the steps are made by code and handed from a button to the loader.
#pragma once

#include <functional>
#include <vector>

namespace sculptora {

class FollowUpSteps {
 public:
  void AddListener(std::function<void()> step) { steps_.push_back(std::move(step)); }
  size_t listenerCount() const { return steps_.size(); }
  // In the order they were added; a step may not change the list.
  void Invoke() const {
    const std::vector<std::function<void()>> steps = steps_;
    for (const auto& step : steps) step();
  }

 private:
  std::vector<std::function<void()>> steps_;
};

}  // namespace sculptora

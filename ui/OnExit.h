#pragma once
// Runs an action when the scope ends, also when it is left by an exception.

#include <utility>

namespace korvel {

template <class F>
class TOnExit {
 public:
  explicit TOnExit(F f) : FAction(std::move(f)) {}
  ~TOnExit() { FAction(); }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  F FAction;
};

}  // namespace korvel

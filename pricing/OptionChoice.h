#pragma once
// Which of the four options of one set-up a valuation asks for.

#include <cstddef>

namespace korvel {

// A choice of kind and of exercise style, each one of them or both.
struct TChoice {
  bool Call = true, Put = true, European = true, American = true;
  // Index in the order European call, European put, American call,
  // American put.
  bool Includes(size_t Index) const {
    return (Index < 2 ? European : American) && (Index % 2 == 0 ? Call : Put);
  }
  // Exactly one option.
  bool Single() const { return Call != Put && European != American; }
  size_t Index() const { return (American ? 2 : 0) + (Put ? 1 : 0); }
};

}  // namespace korvel

#pragma once
// Which of the four options of one set-up a valuation asks for.

#include <array>
#include <cstddef>
#include <string_view>

namespace korvel {

// The four options of one set-up in the order of TChoice::Index: their names
// in files and on the command line, and their titles for a person.
inline constexpr std::array<std::string_view, 4> kOptionNames = {"european_call", "european_put",
                                                                 "american_call", "american_put"};
inline constexpr std::array<std::string_view, 4> kOptionTitles = {"European call", "European put",
                                                                  "American call", "American put"};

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

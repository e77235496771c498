#pragma once
// The payoffs as the passes apply them, and the finiteness tests of their
// fast forms. For the passes' own files only.

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "platform/Float.h"
#include "pricing/Binomial.h"
#include "pricing/RowPoll.h"

namespace korvel::passes {

// A payoff's result enters the lattice like any stored value: a NaN or an
// infinity from a caller's own function is a fault, not a value.
inline double CheckedPayoff(TPayoffFunc Payoff, double Spot, double Strike) {
  return fp::ToDouble(Payoff(Spot, Strike));
}

inline bool IsFinite(double x) {
  return std::fabs(x) <= DBL_MAX;
}

inline bool AllFinite(const double* x, int32_t count, const TRowPoll& poll) {
  bool finite = true;
  InPieces(poll, count, [&](int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) finite &= IsFinite(x[i]);
  });
  return finite;
}

// The library's payoffs inlined into the passes, with the same arithmetic as
// CallPayoff and PutPayoff. The operands are finite here, so comparing the
// doubles decides the sign of the extended difference. Where Spot lies
// within a factor of two of a positive strike the difference is exact in
// double (Sterbenz), so rounding it through the extended format changes
// nothing and the subtraction in double gives the same bits.
struct TStrike {
  double K;
  Extended KExt;
  double Half;   // differences with spots above this are exact (put)
  double Twice;  // differences with spots below this are exact (call)
  explicit TStrike(double Strike)
      : K(Strike),
        KExt(Strike),
        Half(Strike > 0 ? Strike * 0.5 : HUGE_VAL),
        Twice(Strike > 0 && Strike <= DBL_MAX / 2 ? Strike * 2 : -HUGE_VAL) {}
};

// kExerciseLow: early exercise happens at the low prices of a row (the low
// indices) rather than the high ones.
struct TCall {
  static constexpr bool kExerciseLow = false;
  static double Value(double Spot, const TStrike& K) {
    if (!(Spot > K.K)) return 0.0;
    if (Spot <= K.Twice) return Spot - K.K;
    return static_cast<double>(Spot - K.KExt);
  }
};
struct TPut {
  static constexpr bool kExerciseLow = true;
  static double Value(double Spot, const TStrike& K) {
    if (!(K.K > Spot)) return 0.0;
    if (Spot >= K.Half) return K.K - Spot;
    return static_cast<double>(K.KExt - Spot);
  }
};

}  // namespace korvel::passes

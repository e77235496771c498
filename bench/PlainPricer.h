#pragma once
// A plain-double, vectorised binomial pricer, for the benchmarks only. It
// values the same lattice as ours (the u, d, p and discount of one set-up)
// in double arithmetic with fused multiply-adds and no care for how anything
// rounds, whole rows at a time: about as fast as the vector unit goes. Timed
// beside our pricer it shows what bit-exact prices cost. It is not part of
// the program and its prices differ from ours in the last bits.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pricing/Binomial.h"

namespace korvel::bench {

// The vector unit a plain pricer runs on: 8 or 4 doubles at a time.
enum class TPlainWidth { Avx512, Avx2 };

class TPlainPricer {
 public:
  explicit TPlainPricer(TPlainWidth Width = TPlainWidth::Avx512) : FWidth(Width) {}
  // Nothing is done without the unit (AVX2 with FMA).
  static bool Supported(TPlainWidth Width);
  bool Supported() const { return Supported(FWidth); }

  // The value now on the lattice of Pricer's last SetParams.
  double European(const TBinomialEuropean& Pricer, bool Put);
  double American(const TBinomialEuropean& Pricer, bool Put);

 private:
  // Rows of doubles on 64-byte boundaries, with a block to spare at the end.
  struct TFree {
    void operator()(double* p) const { std::free(p); }
  };
  using TRow = std::unique_ptr<double[], TFree>;
  // The option values of one row; (u / d)^j and S d^i, whose products are
  // the prices.
  TPlainWidth FWidth;
  TRow FValues, FRatios, FRows;
  int64_t FCapacity = 0;
  struct TWeights {
    double up, down;
  };
  void Prepare(const TBinomialEuropean& Pricer);
  TWeights Start(const TBinomialEuropean& Pricer, bool Put);
};

}  // namespace korvel::bench

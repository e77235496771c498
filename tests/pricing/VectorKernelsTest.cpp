// The vector forms of every unit this processor runs (the emulated one on
// any machine) against the extended-precision formulas, lane by lane, over
// millions of values built to put the extended result on or next to a
// midpoint between two doubles, where rounding twice differs from rounding
// once.

#include "platform/Float.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorKernels.h"
#include "tests/pricing/ExtendedNodes.h"
#include "tests/pricing/VectorPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace korvel {
namespace {

using fp::SameBits;
using testing_paths::PlainAmericanNode;
using testing_paths::PlainExercise;
using testing_paths::PlainHold;

class VectorKernelsTest : public testing_paths::PathTest {
 protected:
  std::mt19937_64 FRandom{7};
  int64_t Between(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(FRandom);
  }
  double Scale() { return std::ldexp(1.0, static_cast<int>(Between(-40, 40))); }
};

// Factor pairs (1 + a 2^-52)(1 + b 2^-52) whose low part a b 2^-104 lies
// within a few extended ulps of half a double ulp, pairs just below a power
// of two, and plain random ones.
TEST_P(VectorKernelsTest, ProductsRoundLikeTheExtendedFormat) {
  constexpr int kRounds = 40000;
  constexpr int kCount = 61;  // blocks of eight and a tail
  std::vector<double> x(kCount), out(kCount);
  int64_t doubleRoundings = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int64_t a = Between(1 << 20, int64_t{1} << 31);
    const double f = (round % 3 == 2 ? 1 - static_cast<double>(a) * 0x1p-53
                                     : 1 + static_cast<double>(a) * 0x1p-52) *
                     Scale();
    for (int i = 0; i < kCount; ++i) {
      int64_t b;
      switch ((round + i) % 4) {
        case 0:  // a b near 2^51
          b = (int64_t{1} << 51) / a + Between(-4096, 4096);
          x[i] = (1 + static_cast<double>(b) * 0x1p-52);
          break;
        case 1:  // just below a power of two when f = 1 - a 2^-53
          b = a / 2 + Between(-2, 2);
          x[i] = (1 + static_cast<double>(b) * 0x1p-52);
          break;
        case 2:
          x[i] = std::uniform_real_distribution<double>(0.5, 2)(FRandom);
          break;
        default:
          x[i] = (1 + static_cast<double>(Between(0, int64_t{1} << 52)) * 0x1p-52);
          break;
      }
      x[i] *= (i % 7 == 3 ? -1 : 1) * Scale();
      if (i % 17 == 5) x[i] = 0;
    }
    // Both checks: every product here is far inside the normal range.
    for (bool inRange : {false, true}) {
      passes::vec::Products(f, x.data(), out.data(), kCount, inRange);
      for (int i = 0; i < kCount; ++i) {
        const long double exact = static_cast<long double>(f) * x[i];
        const double expected = static_cast<double>(exact);
        doubleRoundings += !inRange && expected != f * x[i];
        ASSERT_TRUE(SameBits(out[i], expected))
            << std::hexfloat << f << " * " << x[i] << ": " << out[i] << " instead of " << expected
            << (inRange ? " in range" : "");
      }
    }
  }
  // The construction really reaches the cases where the two roundings differ.
  EXPECT_GT(doubleRoundings, 1000);
}

TEST_P(VectorKernelsTest, InPlaceForwardStepAndExtremeValues) {
  std::vector<double> e = {1e-310,   3e-300,   0x1p-890, 1.5,  -2.5,   1e300, 1.7e308,
                           4.9e-324, 0x1p1000, 0.75,     1e-5, 123.25, -0.0,  0x1.fffffffffffffp-1,
                           7,        9};
  const double u = 1.0000000000000002;
  std::vector<double> expected(e.size());
  expected[0] = e[0];
  for (size_t i = 1; i < e.size(); ++i)
    expected[i] = static_cast<double>(static_cast<long double>(u) * e[i - 1]);
  passes::vec::Products(u, e.data(), e.data() + 1, static_cast<int32_t>(e.size()) - 1);
  for (size_t i = 0; i < e.size(); ++i) EXPECT_TRUE(SameBits(e[i], expected[i])) << i;
}

// disc * RN53(p a + (1 - p) b) on values that put the bracket next to a
// midpoint (p = 1/2 with a + b near one, b = a), with random p and disc.
TEST_P(VectorKernelsTest, EuropeanNodesRoundLikeTheExtendedFormat) {
  constexpr int kRounds = 40000;
  constexpr int kCount = 45;
  std::vector<double> a(kCount), b(kCount), out(kCount);
  int64_t doubleRoundings = 0;
  for (int round = 0; round < kRounds; ++round) {
    passes::TLattice L{};
    L.p = round % 2 ? 0.5 : std::uniform_real_distribution<double>(0.01, 0.99)(FRandom);
    L.disc = round % 5 == 0 ? 1 : 1 - static_cast<double>(Between(1, 1 << 30)) * 0x1p-52;
    const double scale = Scale();
    for (int i = 0; i < kCount; ++i) {
      switch ((round + i) % 4) {
        case 0:  // sum next to a midpoint
          a[i] = 1 + static_cast<double>(Between(0, int64_t{1} << 52)) * 0x1p-52;
          b[i] = 0x1p-52 + static_cast<double>(Between(-64, 64)) * 0x1p-70;
          break;
        case 1:
          a[i] = b[i] = std::uniform_real_distribution<double>(0.5, 2)(FRandom);
          break;
        case 2:
          a[i] = std::uniform_real_distribution<double>(0, 2)(FRandom);
          b[i] = std::uniform_real_distribution<double>(0, 2)(FRandom);
          break;
        default:
          a[i] = i % 3 ? 0 : 1e-310;
          b[i] = i % 2 ? 0 : 2.5;
          break;
      }
      a[i] *= scale;
      b[i] *= scale;
    }
    passes::vec::EuropeanNodes(L, a.data(), b.data(), out.data(), kCount);
    const long double p = L.p, q = 1.0L - p, disc = L.disc;
    for (int i = 0; i < kCount; ++i) {
      const double h = static_cast<double>(p * a[i] + q * b[i]);
      const double expected = static_cast<double>(disc * h);
      doubleRoundings += h != L.p * a[i] + static_cast<double>(q) * b[i];
      ASSERT_TRUE(SameBits(out[i], expected))
          << std::hexfloat << "p " << L.p << " disc " << L.disc << " a " << a[i] << " b " << b[i];
    }
  }
  EXPECT_GT(doubleRoundings, 1000);
}

// The American node: hold values next to midpoints as above, exercise
// values with prices near, far below and far above the strike, negative
// prices (large volatility under "p = 1/2") and ties between holding and
// exercising.
TEST_P(VectorKernelsTest, AmericanNodesRoundLikeTheExtendedFormat) {
  constexpr int kRounds = 30000;
  constexpr int kCount = 45;
  std::vector<double> next(kCount + 1), prices(kCount), out(kCount);
  for (int round = 0; round < kRounds; ++round) {
    passes::TLattice L{};
    L.p = round % 2 ? 0.5 : std::uniform_real_distribution<double>(0.01, 0.99)(FRandom);
    L.disc = round % 5 == 0 ? 1 : 1 - static_cast<double>(Between(1, 1 << 30)) * 0x1p-52;
    L.K = std::ldexp(1 + static_cast<double>(Between(0, int64_t{1} << 52)) * 0x1p-52,
                     static_cast<int>(Between(-5, 8)));
    const bool put = round % 3 != 0;
    // Far out of the money the values get tiny: some rounds move two thirds
    // of them down to where the results are subnormal or just above.
    const int tiny = round % 4 == 3 ? -static_cast<int>(Between(690, 1075)) : 0;
    for (int i = 0; i <= kCount; ++i) {
      switch ((round + i) % 4) {
        case 0:
          next[i] = 1 + static_cast<double>(Between(0, int64_t{1} << 52)) * 0x1p-52;
          break;
        case 1:
          next[i] =
              i > 0 ? next[i - 1] + 0x1p-52 + static_cast<double>(Between(-64, 64)) * 0x1p-70 : 1.0;
          break;
        default:
          next[i] = std::uniform_real_distribution<double>(0, 2)(FRandom) * L.K;
          break;
      }
      if (i % 3 != 0) next[i] = std::ldexp(next[i], tiny);
    }
    for (int i = 0; i < kCount; ++i) {
      const double spread = std::ldexp(1.0, static_cast<int>(Between(-14, 14)));
      prices[i] = L.K * std::uniform_real_distribution<double>(0, 2)(FRandom) * spread;
      if (i % 5 == 2) prices[i] = -prices[i];
      if (i % 9 == 4) {
        // Exercise value equal to the extended hold value: exercise wins.
        const double hold = PlainHold(L, next[i + 1], next[i]);
        prices[i] = put ? L.K - hold : L.K + hold;
      }
    }
    passes::vec::AmericanNodes(L, next.data(), prices.data(), out.data(), kCount, put);
    for (int i = 0; i < kCount; ++i) {
      const double expected = PlainAmericanNode(L, next[i + 1], next[i], prices[i], put);
      ASSERT_TRUE(SameBits(out[i], expected))
          << std::hexfloat << (put ? "put" : "call") << " p " << L.p << " disc " << L.disc << " K "
          << L.K << " next " << next[i + 1] << ", " << next[i] << " price " << prices[i];
    }
  }
}

// Exercise values at the ends of the strike range (2^-889, 2^999), inside
// which deep in the money a shorter check decides, just inside and just
// outside either end, and values on both sides of 2^1000, beyond which a
// lane is recomputed. Strikes next to a power of two 2^a against prices of
// the grid 2^(a + 1) (exponent a + 53), and small prices of odd multiples of
// 2^(a - 53) or 2^(a - 54) plus a little, put the exact differences next to
// midpoints between doubles, where rounding twice differs from rounding once.
// The rest: prices at -K, at K 2^-10, K and K 2^10 give or take a few ulps,
// where the checks change, and spread ones; successors now and then as large
// as the exercise value, so that holding wins some nodes.
TEST_P(VectorKernelsTest, AmericanNodesAtTheEndsOfTheStrikeRange) {
  struct Strike {
    double K;
    // Whether the call's differences come next to midpoints: not for a power
    // of two (exact ties only), nor where a + 53 is past the doubles.
    bool callRoundsTwice;
  };
  const Strike strikes[] = {
      {0x1.0000000000001p-889, true},  // just inside
      {0x1p-889, false},               // the end itself, outside
      {0x1.fffffffffffffp-890, true},  // just outside
      {0x1p-900, false},               // the lowest strike of the vector passes
      {0x1.0000000000001p-900, true},
      {0x1.fffffffffffffp998, false},  // just inside
      {0x1p999, false},                // the end itself, outside
      {0x1.0000000000001p999, false},  // just outside
      {0x1.0000000000001p946, true},   // call values just below 2^1000
      {0x1.0000000000001p947, true},   // and just above
      {0x1.fffffffffffffp946, true},
  };
  constexpr int kRounds = 2000;
  constexpr int kCount = 45;
  std::vector<double> next(kCount + 1), prices(kCount), out(kCount);
  for (const Strike& c : strikes)
    for (bool put : {false, true}) {
      passes::TLattice L{};
      L.K = c.K;
      const int a = std::ilogb(c.K) + (c.K >= std::ldexp(1.5, std::ilogb(c.K)));
      // The put's coarse prices lie below -K: their differences reach 2^1000
      // as the call's do.
      const int coarse = std::min(a + 53, 1020);
      int64_t doubleRoundings = 0;
      for (int round = 0; round < kRounds; ++round) {
        L.p = round % 2 ? 0.5 : std::uniform_real_distribution<double>(0.01, 0.99)(FRandom);
        L.disc = round % 5 == 0 ? 1 : 1 - static_cast<double>(Between(1, 1 << 30)) * 0x1p-52;
        for (int i = 0; i < kCount; ++i) {
          const double ulps = 1 + static_cast<double>(Between(-3, 3)) * 0x1p-52;
          const double sign = Between(0, 1) ? 1 : -1;
          switch ((round + i) % 5) {
            case 0:
            case 1:
              prices[i] =
                  (put ? -1 : 1) *
                  std::ldexp(1 + static_cast<double>(Between(1, (int64_t{1} << 52) - 1)) * 0x1p-52,
                             coarse);
              break;
            case 2: {
              const int unit = a - static_cast<int>(Between(53, 54));
              prices[i] =
                  sign * (std::ldexp(static_cast<double>(2 * Between(0, 15) + 1), unit) +
                          std::ldexp(static_cast<double>(Between(1, int64_t{1} << 40)), unit - 52));
              break;
            }
            case 3: {
              const double at[] = {-c.K, c.K * 0x1p-10, c.K, c.K * 0x1p10};
              prices[i] = at[Between(0, 3)] * ulps;
              break;
            }
            default:
              prices[i] = sign * c.K * std::uniform_real_distribution<double>(0, 2)(FRandom) *
                          std::ldexp(1.0, static_cast<int>(Between(-14, 14)));
              break;
          }
        }
        for (int i = 0; i <= kCount; ++i)
          next[i] = i % 3 ? 0.0
                          : PlainExercise(L, prices[std::min(i, kCount - 1)], put) *
                                std::uniform_real_distribution<double>(0, 1.1)(FRandom);
        passes::vec::AmericanNodes(L, next.data(), prices.data(), out.data(), kCount, put);
        for (int i = 0; i < kCount; ++i) {
          const double exercise = PlainExercise(L, prices[i], put);
          doubleRoundings += exercise != std::max(put ? L.K - prices[i] : prices[i] - L.K, 0.0);
          ASSERT_TRUE(SameBits(out[i], PlainAmericanNode(L, next[i + 1], next[i], prices[i], put)))
              << std::hexfloat << (put ? "put" : "call") << " K " << L.K << " p " << L.p << " disc "
              << L.disc << " next " << next[i + 1] << ", " << next[i] << " price " << prices[i];
        }
      }
      // The construction reaches the differences that round twice.
      if (put || c.callRoundsTwice) {
        EXPECT_GT(doubleRoundings, 1000) << std::hexfloat << (put ? "put" : "call") << " K " << c.K;
      }
    }
}

// Weights p and discounts at or next to 1/2 and 1: the extended results of
// nodes whose successors are a unit or two apart lie on or within an
// extended ulp of a midpoint of the grid of that unit.
struct Weights {
  double p, disc;
};
constexpr Weights kNearHalf[] = {
    {0.5, 1},           {0.5, 1 - 0x1p-53},           {0.5, 1 - 0x1p-40},   {0.5 + 0x1p-40, 1},
    {0.5 - 0x1p-45, 1}, {0.5 + 0x1p-30, 1 - 0x1p-12}, {0.4987, 0.99999375}, {0.25, 1},
    {0.25, 0.75},
};

// Hold values that are stored as subnormals, from successors that are a few
// units of the smallest subnormal or up to 2^-1000: with p at or next to 1/2
// and successors a unit or two apart the extended hold lies on or within an
// extended ulp of a midpoint of the subnormal grid, where rounding twice
// differs from rounding once.
TEST_P(VectorKernelsTest, AmericanNodesRoundSubnormalHoldValuesLikeTheExtendedFormat) {
  constexpr int kCount = 45;
  std::vector<double> next(kCount + 1), prices(kCount), out(kCount);
  for (const Weights& c : kNearHalf) {
    const passes::TLattice L{20, 20, 1.01, 0.99, c.p, c.disc, 100};
    for (int round = 0; round < 20000; ++round) {
      const int top = static_cast<int>(Between(0, 80));
      for (int i = 0; i <= kCount; ++i) {
        // An integer of up to top bits times the smallest subnormal, now and
        // then +0.
        const auto units = Between(0, (int64_t{1} << (top % 52 + 1)) - 1);
        next[i] = i % 11 == 5 ? 0.0 : std::ldexp(static_cast<double>(units), top / 52 * 30 - 1074);
        if (i % 2 == 1 && round % 2 == 0)
          next[i] = std::max(next[i - 1] + static_cast<double>(Between(-2, 2)) * 0x1p-1074, 0.0);
      }
      for (int i = 0; i < kCount; ++i) prices[i] = i % 7 == 3 ? 20 - 0x1p-40 : 20 + i;
      passes::vec::AmericanNodes(L, next.data(), prices.data(), out.data(), kCount, true);
      for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(SameBits(out[i], PlainAmericanNode(L, next[i + 1], next[i], prices[i], true)))
            << std::hexfloat << "p " << L.p << " disc " << L.disc << " next " << next[i + 1] << ", "
            << next[i];
      }
    }
  }
}

// European nodes far out of the money: successors of a few units of the
// smallest subnormal, where both roundings fall on the subnormal grid (with p
// and disc at or next to 1/2 and 1 the extended results lie on or within an
// extended ulp of its midpoints), successors around 2^-1022, where the
// results turn subnormal, and around 2^-700, where the vector code turns to
// scaled values, so that a block holds lanes of both kinds.
TEST_P(VectorKernelsTest, EuropeanNodesRoundTinyValuesLikeTheExtendedFormat) {
  // The exponent of the unit of the successors' integer multiples.
  const int units[] = {-1074, -1074 - 5, -1022 - 52, -1022 - 48, -700 - 52, -700 - 50};
  constexpr int kCount = 45;
  std::vector<double> next(kCount + 1), out(kCount);
  int64_t subnormal = 0;
  for (const Weights& c : kNearHalf) {
    passes::TLattice L{};
    L.p = c.p;
    L.disc = c.disc;
    const long double p = L.p, q = 1.0L - p, disc = L.disc;
    for (int round = 0; round < 12000; ++round) {
      const int unit = units[round % 6];
      const int top = static_cast<int>(Between(1, 53));
      for (int i = 0; i <= kCount; ++i) {
        next[i] = i % 11 == 5 ? 0.0
                              : std::ldexp(static_cast<double>(Between(0, (int64_t{1} << top) - 1)),
                                           std::max(unit, -1074));
        if (i % 2 == 1 && round % 2 == 0)
          next[i] = std::max(next[i - 1] + static_cast<double>(Between(-2, 2)) *
                                               std::ldexp(1.0, std::max(unit, -1074)),
                             0.0);
      }
      passes::vec::EuropeanNodes(L, next.data() + 1, next.data(), out.data(), kCount);
      for (int i = 0; i < kCount; ++i) {
        const double h = static_cast<double>(p * next[i + 1] + q * next[i]);
        const double expected = static_cast<double>(disc * h);
        subnormal += expected != 0 && std::fabs(expected) < 0x1p-1022;
        ASSERT_TRUE(SameBits(out[i], expected))
            << std::hexfloat << "p " << L.p << " disc " << L.disc << " a " << next[i + 1] << " b "
            << next[i];
      }
    }
  }
  EXPECT_GT(subnormal, 100000);
}

// Whole lattices with factors of few significant bits, where products and
// sums fall on or next to midpoints far more often than with market inputs:
// the vector passes against the plain ones, node for node in the expiry row
// and the kept rows of the prices, and in the values now. Segments of 7 rows
// give many checkpoints and a last segment of another length; the American
// induction runs in tiles of 256 and of 16 columns.
TEST_P(VectorKernelsTest, WholeLatticesWithCraftedFactors) {
  struct Lattice {
    double S, K, u, d, p, disc;
    int32_t n;
  };
  const Lattice lattices[] = {
      {1, 1, 1 + 0x1p-26, 1 - 0x1p-26, 0.5, 1 - 0x1p-20, 1000},
      {20, 20, 1 + 0x3p-27, 1 / (1 + 0x3p-27), 0.5 + 0x1p-30, 1 - 0x1p-12, 700},
      {0x1.8p4, 20, 1 + 0x1p-13, 1 - 0x1p-13, 0.25, 1, 900},
      {20, 18, 1.0268752, 0.9738282, 0.4933703, 0.99960945128404011, 1000},
      {1e-200, 2e-200, 1 + 0x1p-7, 1 - 0x1p-7, 0.5, 0.999, 300},
      // Both factors above 1: a node can be in the money for a put while the
      // node at its index in the row below is out of it.
      {20, 30, 1 + 0x1p-6, 1 + 0x1p-9, 0.5, 1 - 0x1p-10, 600},
      // Prices falling along the rows.
      {20, 20, 1 - 0x1p-8, 1 + 0x1p-8, 0.5, 1 - 0x1p-12, 500},
      // The edges of the induction in tiles: d or u exactly 1, where prices
      // equal to the strike run along a column or a diagonal, and no move
      // at all.
      {20, 20, 1 + 0x1p-9, 1, 0.5, 1 - 0x1p-12, 600},
      {20, 20, 1, 1 - 0x1p-9, 0.5, 1 - 0x1p-12, 600},
      {20, 20, 1, 1, 0.5, 1 - 0x1p-12, 300},
      // Extreme weights: values that vanish within a few rows, or that hang
      // on one successor.
      {20, 21, 1 + 0x1p-8, 1 - 0x1p-8, 0.5, 0x1p-50, 500},
      {20, 19, 1 + 0x1p-8, 1 - 0x1p-8, 0x1p-50, 1 - 0x1p-12, 500},
      {20, 21, 1 + 0x1p-8, 1 - 0x1p-8, 1 - 0x1p-50, 1 - 0x1p-12, 500},
  };
  const passes::vec::TKernels* const unit = GetParam();
  for (int32_t tiles : {256, 16})
    for (const Lattice& c : lattices) {
      passes::vec::TSwitches switches;
      switches.LimitTileWidth(tiles);
      const passes::TLattice L{c.S, c.K, c.u, c.d, c.p, c.disc, c.n};
      const passes::TAmericanLayout layout{c.n, 7};
      std::vector<double> rowV(c.n + 1), rowS(c.n + 1), work(c.n + 1);
      std::vector<double> CV(layout.Checkpoints()), CS(layout.Checkpoints());
      std::vector<double> buffer(layout.Buffer()), values(layout.ValueRows());
      for (TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
        double vector[2], scalar[2];
        for (bool allowed : {true, false}) {
          switches.Allow(allowed).Use(unit);
          std::vector<double>& row = allowed ? rowV : rowS;
          std::vector<double>& checkpoints = allowed ? CV : CS;
          passes::TRowPoll poll(nullptr, c.n);
          const passes::TPassPlan europe = passes::PlanValuation(L, payoff);
          const passes::TPassPlan america = passes::PlanValuation(L, payoff, &layout);
          passes::BuildExpiryRow(L, europe, row.data(), poll);
          passes::BuildCheckpoints(L, layout, america, checkpoints.data(), buffer.data(), poll);
          passes::TAmericanRows rows(L, layout, america, checkpoints.data(), buffer.data(),
                                     values.data(), -1);
          double* out = allowed ? vector : scalar;
          out[0] = passes::European(L, europe, payoff, row.data(), work.data(), poll);
          out[1] = passes::American(L, america, payoff, rows, poll);
        }
        SCOPED_TRACE(testing::Message() << std::hexfloat << "u " << c.u << " p " << c.p);
        for (int32_t j = 0; j <= c.n; ++j)
          ASSERT_TRUE(SameBits(rowV[j], rowS[j])) << "expiry " << j;
        for (size_t i = 0; i < CV.size(); ++i) ASSERT_TRUE(SameBits(CV[i], CS[i])) << "price " << i;
        EXPECT_TRUE(SameBits(vector[0], scalar[0])) << "European";
        EXPECT_TRUE(SameBits(vector[1], scalar[1])) << "American";
      }
    }
}

// Every processor runs the emulated unit, so no machine passes these tests
// without having run vector code.
TEST(VectorUnits, TheEmulatedUnitIsAlwaysAvailable) {
  const auto& units = passes::vec::Available();
  ASSERT_FALSE(units.empty());
  EXPECT_STREQ(units.back()->Name, "EMU128");
}

INSTANTIATE_TEST_SUITE_P(Units, VectorKernelsTest, testing::ValuesIn(testing_paths::VectorUnits()),
                         testing_paths::PathName);

}  // namespace
}  // namespace korvel

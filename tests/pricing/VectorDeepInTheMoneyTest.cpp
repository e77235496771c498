// The American node deep in the money, where a whole block may take its
// exercise values after one rough comparison with the hold values: blocks
// whose every exercise value lies within a few ulps of the hold value, on
// either side, so that a bound a little too low shows as a wrong node.

#include "platform/Float.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorKernels.h"
#include "tests/pricing/ExtendedNodes.h"
#include "tests/pricing/VectorPaths.h"

#include <gtest/gtest.h>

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

class VectorDeepInTheMoneyTest : public testing_paths::PathTest {};

TEST_P(VectorDeepInTheMoneyTest, ExerciseValuesNextToTheHoldValues) {
  constexpr int kRounds = 3000;
  constexpr int kCount = 64;  // whole blocks of every width
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> next(kCount + 1), prices(kCount), out(kCount);
  int64_t exercised = 0, held = 0;
  for (int round = 0; round < kRounds; ++round) {
    passes::TLattice L{};
    L.p = round % 3 == 0 ? 0.5 : 0.05 + 0.9 * unit(random);
    L.disc = round % 5 == 0 ? 1 : 1 - 0x1p-20 * unit(random);
    L.K = std::ldexp(1 + unit(random), static_cast<int>(random() % 40) - 20);
    const bool put = round % 2 == 0;
    for (double& v : next) v = L.K * (0.5 + 0.45 * unit(random));
    for (int i = 0; i < kCount; ++i) {
      // An exercise value a few ulps from the hold value (K - P and P - K
      // are exact here), well inside the range where they round once.
      const double hold = PlainHold(L, next[i + 1], next[i]);
      const double target = hold + static_cast<double>(static_cast<int>(random() % 9) - 4) *
                                       std::ldexp(1.0, std::ilogb(hold) - 52);
      prices[i] = put ? L.K - target : L.K + target;
    }
    passes::vec::AmericanNodes(L, next.data(), prices.data(), out.data(), kCount, put);
    for (int i = 0; i < kCount; ++i) {
      const double hold = PlainHold(L, next[i + 1], next[i]);
      const double exercise = PlainExercise(L, prices[i], put);
      const double expected = hold > exercise ? hold : exercise;
      (hold > exercise ? held : exercised) += 1;
      ASSERT_TRUE(SameBits(out[i], expected))
          << std::hexfloat << (put ? "put" : "call") << " p " << L.p << " disc " << L.disc << " K "
          << L.K << " next " << next[i + 1] << ", " << next[i] << " price " << prices[i];
    }
  }
  // Both sides of the comparison are reached often.
  EXPECT_GT(held, kRounds * kCount / 4);
  EXPECT_GT(exercised, kRounds * kCount / 4);
}

// Blocks far in the money, where the exercise value wins by far, beside
// blocks where a few lanes hold: the block is decided at once or lane by
// lane, with the same values.
TEST_P(VectorDeepInTheMoneyTest, BlocksDecidedAtOnceOrLaneByLane) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr int kCount = 67;
  std::vector<double> next(kCount + 1), prices(kCount), out(kCount);
  for (int round = 0; round < 500; ++round) {
    passes::TLattice L{};
    L.p = 0.3 + 0.4 * unit(random);
    L.disc = 1 - 0x1p-12 * unit(random);
    L.K = 100;
    const bool put = round % 2 == 0;
    for (int i = 0; i < kCount; ++i) {
      prices[i] = put ? L.K * (0.002 + 0.5 * unit(random)) : L.K * (1.5 + 2 * unit(random));
      next[i] = PlainExercise(L, prices[i], put) * (random() % 11 == 0 ? 1.5 : 0.9);
    }
    next[kCount] = next[kCount - 1];
    passes::vec::AmericanNodes(L, next.data(), prices.data(), out.data(), kCount, put);
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(SameBits(out[i], PlainAmericanNode(L, next[i + 1], next[i], prices[i], put)))
          << (put ? "put " : "call ") << i << " price " << prices[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Units, VectorDeepInTheMoneyTest,
                         testing::ValuesIn(testing_paths::VectorUnits()), testing_paths::PathName);

}  // namespace
}  // namespace korvel

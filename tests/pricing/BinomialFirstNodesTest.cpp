// The values of a valuation's first rows, kept for the sensitivities: the
// same price as without them, and the nodes of the plain transcription bit
// for bit, on the vector and the scalar paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Float.h"
#include "pricing/Binomial.h"
#include "tests/pricing/BinomialTestSupport.h"
#include "tests/pricing/ReferenceBinomial.h"
#include "tests/pricing/VectorPaths.h"

namespace korvel {
namespace {

using testing_support::InFull;
using testing_support::Inputs;
using testing_support::Set;
using testing_support::SetUnlessRefused;

using fp::SameBits;

// A payoff the pricer does not recognise, which takes its general path.
double WrappedPut(double Spot, double Strike) {
  return PutPayoff(Spot, Strike);
}

std::vector<std::vector<double>> RowsOf(const TFirstNodes& nodes, int32_t n) {
  std::vector<std::vector<double>> rows = {
      {nodes.Row0}, {nodes.Row1[0], nodes.Row1[1]}, {nodes.Row2[0], nodes.Row2[1], nodes.Row2[2]}};
  // Rows past the lattice hold 0.
  for (int32_t i = n + 1; i <= 2; ++i) {
    for (double v : rows[i]) EXPECT_EQ(v, 0.0) << "row " << i;
  }
  rows.resize(std::min(n, 2) + 1);
  return rows;
}

void ExpectRowsLikeReference(TBinomial& pricer, const Inputs& in) {
  SCOPED_TRACE(InFull(in));
  const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
  if (!SetUnlessRefused(pricer, in, L.d)) return;
  struct Payoff {
    TPayoffFunc payoff;
    reference::Payoff expected;
  };
  for (const Payoff& f : {Payoff{CallPayoff, reference::Call}, Payoff{PutPayoff, reference::Put},
                          Payoff{WrappedPut, reference::Put}}) {
    reference::FirstRows european, american;
    reference::European(in.S, in.K, L, in.n, f.expected, &european);
    reference::American(in.S, in.K, L, in.n, f.expected, &american);

    double plain = -1, kept = -2;
    TFirstNodes nodes;
    pricer.EuropeanPrice(f.payoff, plain);
    pricer.EuropeanPrice(f.payoff, kept, nodes);
    EXPECT_TRUE(SameBits(kept, plain)) << "European price changed";
    const auto europeanRows = RowsOf(nodes, in.n);
    for (size_t i = 0; i < european.size(); ++i)
      for (size_t j = 0; j <= i; ++j)
        EXPECT_TRUE(SameBits(europeanRows[i][j], european[i][j]))
            << "European node " << i << "," << j << ": " << europeanRows[i][j] << " instead of "
            << european[i][j];

    pricer.AmericanPrice(f.payoff, plain);
    pricer.AmericanPrice(f.payoff, kept, nodes);
    EXPECT_TRUE(SameBits(kept, plain)) << "American price changed";
    const auto americanRows = RowsOf(nodes, in.n);
    for (size_t i = 0; i < american.size(); ++i)
      for (size_t j = 0; j <= i; ++j)
        EXPECT_TRUE(SameBits(americanRows[i][j], american[i][j]))
            << "American node " << i << "," << j << ": " << americanRows[i][j] << " instead of "
            << american[i][j];
    // The next valuation without the nodes still gives the same price.
    pricer.AmericanPrice(f.payoff, kept);
    EXPECT_TRUE(SameBits(kept, plain));
  }
}

using FirstNodesTest = testing_paths::PathTest;

// Lattices of 0 to 3 periods, every node out of the money, puts far out of
// the money (whose induction skips nodes it knows to be +0), and large
// lattices of several segments.
TEST_P(FirstNodesTest, AwkwardInputs) {
  const std::vector<Inputs> cases = {
      {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0},
      {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 1},
      {20, 20, 0.3, 0.05, 0.25, 0.05, 1, 0},
      {20, 20, 0.3, 0.05, 0.25, 0.05, 2, 1},
      {20, 20, 0.3, 0.05, 0.25, 0.05, 3, 0},
      {20, 5, 0.3, 0.05, 0.25, 0.05, 40, 0},
      {20, 14, 0.3, 0.05, 0.25, 0.05, 6, 0},
      {20, 15.5, 0.3, 0.05, 0.25, 0.05, 4, 1},
      {20, 0.18, 0.3, 0.05, 0.25, 0.05, 1000, 0},
      {20, 18, 0.3, 0.05, 0.25, 0, 1500, 1},
      {0, 10, 0.3, 0.05, 1, 0, 50, 0},
      {100, 100, 0, 0.05, 1, 0, 40, 0},
  };
  TBinomial pricer;
  for (const Inputs& in : cases) ExpectRowsLikeReference(pricer, in);
  // n = 0 after a SetParams that failed on it: one node, the payoff.
  Inputs none = cases[0];
  none.n = 0;
  EXPECT_THROW(Set(pricer, none), EZeroDivide);
  TFirstNodes nodes;
  double price = 0;
  pricer.AmericanPrice(PutPayoff, price, nodes);
  EXPECT_EQ(nodes.Row0, price);
  EXPECT_EQ(nodes.Row1[0], 0.0);
}

TEST_P(FirstNodesTest, RandomSmallLattices) {
  std::mt19937_64 random(1616);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  TBinomial pricer;
  for (int i = 0; i < 300; ++i) {
    const Inputs in{uniform(5, 50),
                    uniform(2, 60),
                    uniform(0.05, 1),
                    uniform(-0.02, 0.2),
                    uniform(0.05, 2),
                    uniform(0, 0.2),
                    static_cast<int32_t>(random() % 12) + 1,
                    static_cast<int32_t>(i % 2)};
    ExpectRowsLikeReference(pricer, in);
    if (HasFailure()) return;
  }
}

// A failing valuation writes neither the price nor the nodes.
TEST(FirstNodes, FailureLeavesThemAlone) {
  TBinomial pricer;
  Set(pricer, testing_support::Huge(0));
  TFirstNodes nodes;
  nodes.Row2[1] = 7;
  double price = 5;
  EXPECT_THROW(pricer.AmericanPrice(CallPayoff, price, nodes), EOverflow);
  EXPECT_THROW(pricer.EuropeanPrice(CallPayoff, price, nodes), EOverflow);
  EXPECT_EQ(price, 5);
  EXPECT_EQ(nodes.Row2[1], 7);
}

INSTANTIATE_TEST_SUITE_P(Paths, FirstNodesTest, testing::ValuesIn(testing_paths::AllPaths()),
                         testing_paths::PathName);

}  // namespace
}  // namespace korvel

// The pricers against the plain transcription in ReferenceBinomial.h, bit for
// bit, over a random sweep of inputs and a table of awkward ones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Float.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"
#include "tests/pricing/BinomialTestSupport.h"
#include "tests/pricing/ReferenceBinomial.h"
#include "tests/pricing/VectorPaths.h"

namespace korvel {
namespace {

using testing_support::InFull;
using testing_support::Inputs;
using testing_support::Set;
using testing_support::SetUnlessRefused;

// Same bits, so that -0 and 0 are told apart.
::testing::AssertionResult SameBits(double actual, double expected) {
  if (fp::SameBits(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << actual << " instead of " << expected;
}

// Calls the library's payoffs through a pointer the pricer cannot recognise,
// which takes its general path.
double WrappedCall(double Spot, double Strike) {
  return CallPayoff(Spot, Strike);
}
double WrappedPut(double Spot, double Strike) {
  return PutPayoff(Spot, Strike);
}

void ExpectLikeReference(TBinomial& pricer, const Inputs& in) {
  SCOPED_TRACE(InFull(in));
  const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
  if (!SetUnlessRefused(pricer, in, L.d)) return;
  ASSERT_TRUE(SameBits(pricer.TimeStep(), L.dt));
  ASSERT_TRUE(SameBits(pricer.Discount(), L.disc));
  ASSERT_TRUE(SameBits(pricer.UpFactor(), L.u));
  ASSERT_TRUE(SameBits(pricer.DownFactor(), L.d));
  ASSERT_TRUE(SameBits(pricer.ProbUp(), L.p));

  struct Payoffs {
    TPayoffFunc fast, general;
    reference::Payoff expected;
  };
  for (const Payoffs& f : {Payoffs{CallPayoff, WrappedCall, reference::Call},
                           Payoffs{PutPayoff, WrappedPut, reference::Put}}) {
    const double european = reference::European(in.S, in.K, L, in.n, f.expected);
    const double american = reference::American(in.S, in.K, L, in.n, f.expected);
    double price = 0;
    pricer.EuropeanPrice(f.fast, price);
    EXPECT_TRUE(SameBits(price, european)) << "European";
    pricer.EuropeanPrice(f.general, price);
    EXPECT_TRUE(SameBits(price, european)) << "European, general payoff";
    pricer.AmericanPrice(f.fast, price);
    EXPECT_TRUE(SameBits(price, american)) << "American";
    pricer.AmericanPrice(f.general, price);
    EXPECT_TRUE(SameBits(price, american)) << "American, general payoff";
  }
}

// The American put and then the call of one set-up, through the library's
// payoffs: the valuations that run in tiles. The put comes first, so that it
// builds the stock prices itself.
void ExpectAmericanLikeReference(TBinomial& pricer, const Inputs& in) {
  SCOPED_TRACE(testing::Message() << std::hexfloat << "S " << in.S << " K " << in.K << " n " << in.n
                                  << " kind " << in.kind);
  Set(pricer, in);
  const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
  double price = 0;
  pricer.AmericanPrice(PutPayoff, price);
  EXPECT_TRUE(SameBits(price, reference::American(in.S, in.K, L, in.n, reference::Put))) << "put";
  pricer.AmericanPrice(CallPayoff, price);
  EXPECT_TRUE(SameBits(price, reference::American(in.S, in.K, L, in.n, reference::Call))) << "call";
}

// The European and the American put as the first valuations of a set-up,
// which build the stock prices for themselves.
void ExpectPutsFirstLikeReference(TBinomial& pricer, const Inputs& in) {
  SCOPED_TRACE(testing::Message() << std::hexfloat << "S " << in.S << " K " << in.K << " n " << in.n
                                  << " kind " << in.kind);
  const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
  double price = 0;
  Set(pricer, in);
  pricer.EuropeanPrice(PutPayoff, price);
  EXPECT_TRUE(SameBits(price, reference::European(in.S, in.K, L, in.n, reference::Put)))
      << "European put";
  pricer.AmericanPrice(PutPayoff, price);
  EXPECT_TRUE(SameBits(price, reference::American(in.S, in.K, L, in.n, reference::Put)))
      << "American put";
}

// Run on the plain passes and on the vector forms of every unit this
// processor runs.
using ReferenceTest = testing_paths::PathTest;

TEST_P(ReferenceTest, RandomInputsBothKinds) {
  std::mt19937_64 random(20261216);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  TBinomial pricer;
  for (int i = 0; i < 400; ++i) {
    Inputs in;
    in.S = uniform(0.5, 200);
    in.K = uniform(0.5, 200);
    in.sigma = uniform(0.01, 1.5);
    in.r = uniform(-0.05, 0.25);
    in.T = uniform(0.01, 5);
    in.q = uniform(0, 0.25);
    in.n = static_cast<int32_t>(random() % 240) + 1;
    in.kind = static_cast<int32_t>(i % 2);
    ExpectLikeReference(pricer, in);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

// Round numbers (many exact products and ties), the program's inputs and
// lattices with zeros, negative prices and early exercise everywhere.
TEST_P(ReferenceTest, AwkwardInputs) {
  const std::vector<Inputs> cases = {
      {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0},
      {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 1},
      {20, 18, 0.3, 0.05, 0.25, 0, 32, 0},
      {20, 18, 0.3, 0.05, 0.25, 0, 1000, 1},
      {1, 1, 0.5, 0.25, 1, 0, 64, 1},
      {1024, 1000, 0.125, 0.0625, 2, 0, 128, 1},
      {0, 10, 0.3, 0.05, 1, 0, 50, 0},
      {100, 100, 0, 0.05, 1, 0, 40, 0},
      {100, 90, 0, 0.01, 1, 0.06, 40, 0},
      {100, 90, 0, 0.05, 1, 0.02, 40, 1},
      {50, 60, 4, 0.05, 1, 0, 16, 1},
      {50, 40, 0.3, 0.9, 3, 0, 200, 0},
      {1e-300, 1e-300, 0.3, 0.05, 1, 0, 300, 0},
      {3e200, 1e200, 0.8, 0.1, 10, 0, 150, 1},
      {20, 20, 0.3, -0.2, 1, 0.3, 90, 0},
      {7, 300, 1.2, 0.1, 0.5, 0, 333, 1},
      // Negative prices far below -K: the put's exercise value K - P rounds
      // twice in the extended format at one node of the expiry row.
      {0x1.b5512b3239689p+22, 0x1.2eb2164fff7p+0, 0x1.2b30a0b157cb7p+1, 0.01, 1, 0, 7, 1},
  };
  TBinomial pricer;
  for (const Inputs& in : cases) ExpectLikeReference(pricer, in);
}

// The American storage keeps every few rows of the prices and rebuilds the
// others segment by segment; small lattices are one segment. Counts where
// that changes: the largest single segment, and counts whose last segment is
// full, holds its first row alone, or is one row short, at two lengths of
// the segments; one pricer goes through all of them.
TEST_P(ReferenceTest, SegmentBoundaries) {
  std::vector<int32_t> counts = {1, 2};
  for (int32_t n = 1; passes::TAmericanLayout::For(n).Segments() == 1; ++n) counts[1] = n;
  for (int32_t from : {counts[1] + 1, 1200}) {
    // Rows after the last checkpoint: none, all, all but one.
    for (int32_t after : {0, -1, -2}) {
      int32_t n = from;
      const auto matches = [&] {
        const int32_t segment = passes::TAmericanLayout::For(n).Segment;
        return n % segment == (after < 0 ? segment + after : after);
      };
      while (!matches()) ++n;
      counts.push_back(n);
    }
  }
  std::mt19937_64 random(361);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  TBinomial pricer;
  for (int32_t n : counts) {
    for (int32_t kind : {0, 1}) {
      const Inputs in{uniform(5, 50),
                      uniform(5, 50),
                      uniform(0.1, 0.8),
                      uniform(0, 0.2),
                      uniform(0.1, 3),
                      uniform(0, 0.2),
                      n,
                      kind};
      ExpectLikeReference(pricer, in);
    }
  }
}

// A put far out of the money has a few nodes in the money at expiry, and
// its induction may rebuild only the low prices of the rows above them. The
// call of the same set-up valued next must find whole rows.
TEST_P(ReferenceTest, DeepOutOfTheMoneyPutThenCall) {
  const Inputs cases[] = {
      {20, 0.18, 0.3, 0.05, 0.25, 0.05, 1000, 0},
      {20, 0.5, 0.3, 0.05, 0.25, 0.05, 1000, 1},
      {20, 2, 0.4, 0.05, 1, 0, 700, 0},
  };
  TBinomial pricer;
  for (const Inputs& in : cases) {
    SCOPED_TRACE(testing::Message() << "K " << in.K << " n " << in.n << " kind " << in.kind);
    Set(pricer, in);
    const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
    double put = 0, call = 0;
    pricer.AmericanPrice(PutPayoff, put);
    pricer.AmericanPrice(CallPayoff, call);
    EXPECT_GT(put, 0);
    EXPECT_TRUE(SameBits(put, reference::American(in.S, in.K, L, in.n, reference::Put)));
    EXPECT_TRUE(SameBits(call, reference::American(in.S, in.K, L, in.n, reference::Call)));
  }
}

// Far out of the money the values fall below 2^-700, where the vector
// forms compute them scaled, and further to subnormals and +0. Lattices
// scaled down hold such values almost everywhere (about 70 % of the nodes
// below 2^-700, up to 15 % subnormal); the others hold them in a band, at
// period counts where that band is wide: far out of the money, over long
// maturities, at a high volatility.
TEST_P(ReferenceTest, LargeLatticesOfTinyValues) {
  const Inputs cases[] = {
      // The initial inputs scaled by 2^-800, and a wider lattice below them.
      {0x1.4p-796, 0x1.4p-796, 0.3, 0.05, 0.25, 0.05, 2000, 0},
      {0x1.8p-975, 0x1.ap-975, 0.6, 0.03, 2, 0.01, 1800, 0},
      // A strike below 2^-900, where the American vector form stands aside.
      {0x1.8p-905, 0x1.1p-905, 0.4, 0.02, 1, 0, 1500, 1},
      // Prices and values subnormal: every bit of the smallest values, where
      // a row's non-zero values end, reaches the price.
      {0x1.4p-1036, 0x1.4p-1036, 0.3, 0.05, 0.25, 0.05, 400, 0},
      {0x1p-899, 0x1.1p-899, 0.5, 0.05, 1, 0, 350, 1},
      // Puts far out of the money whose price is subnormal.
      {0x1p-889, 0x1p-899, 0.5, 0.05, 1, 0, 300, 0},
      {0x1p-889, 0x1p-899, 0.5, 0.05, 1, 0, 800, 0},
      {100, 0.05, 0.3, 0.05, 1, 0, 2500, 0},
      {100, 20, 1, 0.05, 10, 0, 2400, 0},
      {1, 30, 0.5, 0.05, 4, 0, 2200, 1},
  };
  TBinomial pricer;
  for (const Inputs& in : cases) {
    ExpectLikeReference(pricer, in);
    ExpectPutsFirstLikeReference(pricer, in);
  }
}

// The American induction in tiles narrower than a segment's rows: tiles
// that start left of the rows, segments whose last is its checkpoint alone
// or one row more, and strikes that leave whole tiles at +0. Scaled down,
// the values next to the +0 ones, whose nodes a tile leaves out, are
// subnormal and reach the price.
TEST_P(ReferenceTest, TilesNarrowerThanSegments) {
  passes::vec::TSwitches narrow;
  narrow.LimitTileWidth(16);
  TBinomial pricer;
  for (int32_t n : {800, 1058, 1059})
    for (double scale : {1.0, 0x1p-800})
      for (double K : {20.0, 0.6, 700.0})
        for (int32_t kind : {0, 1})
          ExpectAmericanLikeReference(pricer, {20 * scale, K * scale, 0.4, 0.05, 1, 0.02, n, kind});
}

// Tiles beyond the last column where the put's values are non-zero are
// left out whole. With the strike halfway between two neighbouring prices
// at expiry, the last column in the money holds values that reach the
// price; sixteen neighbouring strikes put that column at each place of a
// tile.
TEST_P(ReferenceTest, PutStrikesAtEveryColumnOfATile) {
  passes::vec::TSwitches narrow;
  narrow.LimitTileWidth(16);
  Inputs in{20, 20, 0.4, 0.05, 1, 0.02, 800, 0};
  const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
  const std::vector<double> expiry = reference::Prices(in.S, L, in.n)[in.n];
  TBinomial pricer;
  for (int32_t j = 300; j < 316; ++j) {
    in.K = (expiry[j] + expiry[j + 1]) / 2;
    ExpectAmericanLikeReference(pricer, in);
  }
}

// The valuations of one set-up share its stock prices: a put may build only
// the low ones for itself, which a call after it must not take for whole
// rows, while a put after a call reuses the call's. A new set-up of the same
// size builds them again. European and American valuations each keep their
// own, at a size where the European one is kept too.
TEST_P(ReferenceTest, ValuationsInAnyOrderShareTheStockPrices) {
  const Inputs first{20, 18, 0.3, 0.05, 0.5, 0.02, 1200, 0};
  Inputs second = first;
  second.S = 23;
  struct Expected {
    double european[2], american[2];  // call, put
  };
  auto expected = [](const Inputs& in) {
    const reference::Lattice L = reference::Derive(in.T, in.r, in.sigma, in.q, in.n, in.kind);
    Expected e{};
    for (int put : {0, 1}) {
      const reference::Payoff payoff = put ? reference::Put : reference::Call;
      e.european[put] = reference::European(in.S, in.K, L, in.n, payoff);
      e.american[put] = reference::American(in.S, in.K, L, in.n, payoff);
    }
    return e;
  };
  const Expected a = expected(first), b = expected(second);
  struct Step {
    bool american;
    int put;
  };
  auto run = [](TBinomial& pricer, const Expected& e, std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
      double price = 0;
      if (s.american)
        pricer.AmericanPrice(s.put ? PutPayoff : CallPayoff, price);
      else
        pricer.EuropeanPrice(s.put ? PutPayoff : CallPayoff, price);
      EXPECT_TRUE(SameBits(price, s.american ? e.american[s.put] : e.european[s.put]))
          << (s.american ? "American " : "European ") << (s.put ? "put" : "call");
    }
  };
  TBinomial pricer;
  Set(pricer, first);
  run(pricer, a, {{false, 1}, {true, 1}, {false, 0}, {true, 0}, {false, 1}, {true, 1}});
  Set(pricer, second);
  run(pricer, b, {{true, 1}, {false, 1}, {true, 1}, {false, 0}, {true, 0}});
}

INSTANTIATE_TEST_SUITE_P(Paths, ReferenceTest, testing::ValuesIn(testing_paths::AllPaths()),
                         testing_paths::PathName);

}  // namespace
}  // namespace korvel

/*
 * Checks the payoffs, the set-up of the lattice and the European and American valuations against
 * closed forms, hand-computed small lattices and known prices. A test fills a pricer through Set,
 * which must come before a valuation, then reads derived values through the getters or passes a
 * payoff to a valuation that writes its result to a reference. The failure tests go further: they
 * pin the message, which fields a failed set-up has already replaced, and that a pricer works
 * again after a failed valuation. Tables of cases drive the parameterized tests, and a small
 * wrapper lets one test body run both exercise styles.
 */
#include "pricing/Binomial.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Exceptions.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using namespace testing_support;

// The tests compare these texts whole with the message of the exception, so a change of wording in
// the platform layer fails here.
const char* const kZeroDivide = "Floating point division by zero";
const char* const kInvalid = "Invalid floating point operation";
const char* const kOverflow = "Floating point overflow";
const char* const kRange = "Range check error";

TEST(PayoffTest, CallAndPutAreTheClampedDifferences) {
  EXPECT_EQ(CallPayoff(25, 20), 5);
  EXPECT_EQ(CallPayoff(15, 20), 0);
  EXPECT_EQ(CallPayoff(20, 20), 0);
  EXPECT_EQ(PutPayoff(15, 20), 5);
  EXPECT_EQ(PutPayoff(25, 20), 0);
  EXPECT_EQ(PutPayoff(0, 20), 20);
  // The difference is rounded once from the extended format: 1 + 2^-60
  // minus 2^-60 is exact in extended but not in double arithmetic.
  EXPECT_EQ(CallPayoff(1.0, 0x1p-60), (double)(1.0L - 0x1p-60L));
  // The difference is 2 * DBL_MAX, too large for a double: the payoff must raise an overflow and
  // not return infinity.
  EXPECT_STREQ(FailureOf([](double& x) { x = CallPayoff(DBL_MAX, -DBL_MAX); }).c_str(), kOverflow);
}

// The derived values of the initial inputs under both approximations.
TEST(SetParamsTest, DerivesTheLatticeOfTheInitialInputs) {
  TBinomialEuropean pricer;
  Set(pricer, Initial(0));
  // 0.25 years over 32 periods is 1/128, a power of two, so the comparison can be exact.
  EXPECT_EQ(pricer.TimeStep(), 0.0078125);
  // The expected value is computed in extended precision and rounded once to double. A pricer that
  // rounded the exponent first could miss it by a bit.
  EXPECT_EQ(pricer.Discount(), (double)expl(-0.05L * 0.0078125L));
  EXPECT_NEAR(pricer.UpFactor(), 1.0268752, 5e-8);
  EXPECT_NEAR(pricer.DownFactor(), 0.9738282, 5e-8);
  EXPECT_NEAR(pricer.ProbUp(), 0.4933703, 5e-8);
  // Kind 0 makes the down move the reciprocal of the up move. Each factor is rounded by itself, so
  // the product is 1 only to within a few units in the last place.
  EXPECT_NEAR(pricer.UpFactor() * pricer.DownFactor(), 1, 1e-15);

  // Kind 1 fixes p at exactly 1/2 and puts the two moves evenly around the growth over one period.
  // Rate and yield are equal here, so that growth is 1 and the factors add up to 2: 1.0265212 +
  // 0.9734788.
  Set(pricer, Initial(1));
  EXPECT_NEAR(pricer.UpFactor(), 1.0265212, 5e-8);
  EXPECT_NEAR(pricer.DownFactor(), 0.9734788, 5e-8);
  EXPECT_EQ(pricer.ProbUp(), 0.5);
  EXPECT_EQ(pricer.Periods(), 32);
  EXPECT_EQ(pricer.StockPrice(), 20);
  EXPECT_EQ(pricer.DividendYield(), 0.05);
}

TEST(SetParamsTest, ZeroVolatilityWithDifferentRatesStillGivesALattice) {
  TBinomialEuropean pricer;
  Inputs in = Initial(0);
  in.sigma = 0;
  in.q = 0;  // r > q: t > 1, u = t, d = 1/t, p = 1
  Set(pricer, in);
  // sqrt(A * A - 1) cancels most digits when A is this close to 1.
  const double t = expl(0.05L * 0.0078125L);
  // The tolerance on p is far wider than on u and d because p is a quotient over u - d, only about
  // 0.00078 here, which magnifies the rounding error of the factors.
  EXPECT_NEAR(pricer.UpFactor(), t, 1e-12);
  EXPECT_NEAR(pricer.DownFactor(), 1 / t, 1e-12);
  EXPECT_NEAR(pricer.ProbUp(), 1, 1e-6);

  // Now the growth t is below 1, so the roles swap: d is about t and u about 1/t. The down move
  // alone gives the growth, hence p near 0.
  in.q = 0.1;  // r < q
  Set(pricer, in);
  EXPECT_NEAR(pricer.UpFactor(), 1 / pricer.DownFactor(), 1e-12);
  EXPECT_LT(pricer.DownFactor(), 1);
  EXPECT_NEAR(pricer.ProbUp(), 0, 1e-6);
}

// Equality is exact: the sign must not leave a trace even in the last bit. Two pricers are used so
// that neither result can be left over from the other set-up.
TEST(SetParamsTest, ANegativeVolatilityActsLikeItsAbsoluteValue) {
  TBinomialEuropean a, b;
  for (int32_t kind : {0, 1}) {
    Inputs in = Initial(kind);
    Set(a, in);
    in.sigma = -in.sigma;
    Set(b, in);
    EXPECT_EQ(a.UpFactor(), b.UpFactor());
    EXPECT_EQ(a.DownFactor(), b.DownFactor());
    EXPECT_EQ(a.ProbUp(), b.ProbUp());
  }
}

// Which fields a failing SetParams has already replaced. The pricer starts
// from the initial inputs; every field of the failing call differs from them.
struct Fields {
  double S, K, sigma, r, T, q, dt, disc, u, d, p;
  int32_t n;
  // The braces fill the members by position. Eleven of them are doubles, so swapping two getters
  // would still compile and compare the wrong fields.
  static Fields Of(const TBinomialEuropean& b) {
    return {b.StockPrice(),   b.StrikePrice(),   b.Volatility(), b.InterestRate(),
            b.MaturityTime(), b.DividendYield(), b.TimeStep(),   b.Discount(),
            b.UpFactor(),     b.DownFactor(),    b.ProbUp(),     b.Periods()};
  }
};

// How far a set-up got before it failed. The inputs including n are stored first, then dt and
// disc, then u and d, and p last; each value names the last group that was replaced.
enum Replaced { kUpToN, kUpToDisc, kAllButP };

struct SetParamsFailure {
  const char* name;
  Inputs in;
  const char* message;
  Replaced replaced;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SetParamsFailure& c, std::ostream* os) {
  *os << c.name;
}

class SetParamsFailureTest : public testing::TestWithParam<SetParamsFailure> {};

// The first Set gives every field a known value and the second one fails. Replaced fields are
// recognised by having changed, so a new case needs inputs whose derived values differ from the
// initial ones: 0.5 / 16 = 0.03125 for dt, for example, against 0.0078125.
TEST_P(SetParamsFailureTest, FailsWithItsMessageAfterStoringTheEarlierFields) {
  const SetParamsFailure& c = GetParam();
  TBinomialEuropean pricer;
  Set(pricer, Initial(0));
  const Fields before = Fields::Of(pricer);
  try {
    Set(pricer, c.in);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
  const Fields after = Fields::Of(pricer);
  EXPECT_EQ(after.S, c.in.S);
  EXPECT_EQ(after.K, c.in.K);
  EXPECT_EQ(after.sigma, c.in.sigma);
  EXPECT_EQ(after.r, c.in.r);
  EXPECT_EQ(after.T, c.in.T);
  EXPECT_EQ(after.q, c.in.q);
  EXPECT_EQ(after.n, c.in.n);
  // Only a failure in the division T / n itself leaves the old dt and disc in place.
  const bool dtNew = c.replaced != kUpToN;
  EXPECT_EQ(after.dt != before.dt, dtNew);
  EXPECT_EQ(after.disc != before.disc, dtNew);
  const bool udNew = c.replaced == kAllButP;
  EXPECT_EQ(after.u != before.u, udNew);
  EXPECT_EQ(after.d != before.d, udNew);
  // p is stored last, so none of these failures may touch it.
  EXPECT_EQ(after.p, before.p);
}

// The order is that of Inputs: the rate comes before the maturity, and the dividend yield after
// it.
Inputs With(double S, double K, double sigma, double r, double T, double q, int32_t n,
            int32_t kind) {
  return Inputs{S, K, sigma, r, T, q, n, kind};
}

// With no periods the failure depends on T: 0.5 / 0 is a division by zero, while 0 / 0 is an
// invalid operation. An unknown kind is noticed only after dt and disc are stored. The names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetParamsFailureTest,
    testing::Values(SetParamsFailure{"NoPeriods", With(21, 19, 0.2, 0.04, 0.5, 0.01, 0, 0),
                                     kZeroDivide, kUpToN},
                    SetParamsFailure{"NoPeriodsNoTime", With(21, 19, 0.2, 0.04, 0, 0.01, 0, 1),
                                     kInvalid, kUpToN},
                    SetParamsFailure{"KindTwo", With(21, 19, 0.2, 0.04, 0.5, 0.01, 16, 2),
                                     "Unknown kind:2", kUpToDisc},
                    SetParamsFailure{"KindMinusOne", With(21, 19, 0.2, 0.04, 0.5, 0.01, 16, -1),
                                     "Unknown kind:-1", kUpToDisc},
                    // A = 1 exactly: u = d = 1 are stored, p = 0/0.
                    SetParamsFailure{"NoTimeKind0", With(21, 19, 0.2, 0.04, 0, 0.01, 16, 0),
                                     kInvalid, kAllButP},
                    SetParamsFailure{"NoVolatilityEqualRatesKind0",
                                     With(21, 19, 0, 0.04, 0.5, 0.04, 16, 0), kInvalid, kAllButP},
                    // A negative time step with volatility: A < 1 (kind 0), v < 1 (kind 1).
                    SetParamsFailure{"NegativeTimeKind0",
                                     With(21, 19, 0.2, 0.04, -0.5, 0.04, 16, 0), kInvalid,
                                     kUpToDisc},
                    SetParamsFailure{"NegativePeriodsKind1",
                                     With(21, 19, 0.2, 0.04, 0.5, 0.01, -3, 1), kInvalid,
                                     kUpToDisc},
                    // t underflows to 0 before 1 / t.
                    SetParamsFailure{"GrowthUnderflows", With(21, 19, 0.2, 0, 1, 1e6, 1, 0),
                                     kZeroDivide, kUpToDisc},
                    SetParamsFailure{"GrowthOverflows", With(21, 19, 0.2, 1e6, 1, 0, 1, 1),
                                     kOverflow, kUpToDisc}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SetParamsTest, UnknownKindIsAPlainException) {
  TBinomialEuropean pricer;
  Inputs in = Initial(7);
  try {
    Set(pricer, in);
    FAIL();
  } catch (const Exception& e) {
    // The catch clause would also accept a derived class, so the exact type is compared
    // separately.
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_STREQ(e.what(), "Unknown kind:7");
  }
}

// One and two periods written out node by node.
TEST(EuropeanPriceTest, TinyLatticesByHand) {
  TBinomialEuropean pricer;
  for (int32_t kind : {0, 1}) {
    Set(pricer, InitialWith(1, kind, 19.5));
    // The factors are widened so that products are formed in extended precision. The tests ask for
    // equal bits, so each intermediate below must be rounded to double exactly where the pricer
    // rounds it.
    long double u = pricer.UpFactor(), d = pricer.DownFactor(), p = pricer.ProbUp();
    long double disc = pricer.Discount();
    const double up = u * 20.0L, down = d * 20.0L;
    // The expectation is rounded to double before it is discounted. Folding the discount into this
    // expression could change the last bit.
    const double h1 =
        p * (long double)CallPayoff(up, 19.5) + (1 - p) * (long double)CallPayoff(down, 19.5);
    double price = 0;
    pricer.EuropeanPrice(CallPayoff, price);
    EXPECT_EQ(price, (double)(disc * h1)) << "kind " << kind;

    Set(pricer, InitialWith(2, kind, 19.5));
    u = pricer.UpFactor(), d = pricer.DownFactor(), p = pricer.ProbUp();
    disc = pricer.Discount();
    const double su = u * 20.0L, sd = d * 20.0L;
    // The middle price comes from the lower node, as u * sd. The product d * su is equal on paper
    // but may round differently.
    const double suu = u * su, sud = u * sd, sdd = d * sd;
    const long double vuu = PutPayoff(suu, 19.5), vud = PutPayoff(sud, 19.5),
                      vdd = PutPayoff(sdd, 19.5);
    // Each node is rounded twice, once after the expectation and once after the discount, and the
    // next row starts from the rounded values.
    const double hu = p * vuu + (1 - p) * vud, hd = p * vud + (1 - p) * vdd;
    const double vu = disc * hu, vd = disc * hd;
    const double h0 = p * vu + (1 - p) * (long double)vd;
    pricer.EuropeanPrice(PutPayoff, price);
    EXPECT_EQ(price, (double)(disc * h0)) << "kind " << kind;
  }
}

TEST(EuropeanPriceTest, DegenerateLattices) {
  TBinomialEuropean pricer;
  double price = 0;

  // No time: u = d = 1, disc = 1, the price is the payoff now.
  Inputs in = InitialWith(32, 1, 18);
  // Kind 1 is needed here: without time u equals d, and kind 0 would fail on p = 0 / 0. The call
  // is then worth 20 - 18 = 2.
  in.T = 0;
  Set(pricer, in);
  EXPECT_EQ(pricer.UpFactor(), 1);
  EXPECT_EQ(pricer.DownFactor(), 1);
  EXPECT_EQ(pricer.Discount(), 1);
  pricer.EuropeanPrice(CallPayoff, price);
  EXPECT_EQ(price, 2);

  // No volatility: the forward price, discounted.
  in = InitialWith(32, 1, 18, 0.01);
  // Both moves equal the growth, so a row holds a single price. At expiry it is 20 * e^0.01, about
  // 20.2010; less 18 and discounted by e^-0.0125 this gives about 2.1737.
  in.sigma = 0;
  Set(pricer, in);
  EXPECT_EQ(pricer.UpFactor(), pricer.DownFactor());
  pricer.EuropeanPrice(CallPayoff, price);
  EXPECT_NEAR(price, exp(-0.05 * 0.25) * (20 * exp(0.04 * 0.25) - 18), 1e-12);

  // No stock: the call is worthless and the put is the discounted strike.
  for (int32_t kind : {0, 1}) {
    in = InitialWith(32, kind, 18);
    // Each stock price in the lattice is 0, so the put pays the full strike at every expiry node
    // and only the discount remains, about 17.776.
    in.S = 0;
    Set(pricer, in);
    pricer.EuropeanPrice(CallPayoff, price);
    EXPECT_EQ(price, 0);
    pricer.EuropeanPrice(PutPayoff, price);
    EXPECT_NEAR(price, 18 * exp(-0.05 * 0.25), 1e-13);
  }

  // Kind 1 with v > 2 would go below zero: the set-up refuses it and says
  // how many periods the lattice needs.
  in = InitialWith(4, 1);
  // v is e^(sigma^2 * dt) and sigma^2 * T is 16 * 0.25 = 4. Five periods give e^0.8, about 2.23
  // and still above 2; six give e^0.667, about 1.95, hence the 6 in the message.
  in.sigma = 4;  // v = e
  EXPECT_EQ(FailureOf([&](double&) { Set(pricer, in); }),
            "The p = 1/2 lattice needs at least 6 periods for this volatility and maturity");
}

// n = 0 is reachable only through a SetParams that failed on it; the price
// is then the payoff now.
TEST(EuropeanPriceTest, NoPeriodsAfterAFailedSetParams) {
  // The failing set-up has stored S, K and n = 0 before it divides by n. What remains is a lattice
  // of one node, valued without discount: 20 - 17 = 3.
  TBinomialEuropean pricer;
  EXPECT_STREQ(FailureOf([&](double&) { Set(pricer, InitialWith(0, 0, 17)); }).c_str(),
               kZeroDivide);
  double price = 0;
  pricer.EuropeanPrice(CallPayoff, price);
  EXPECT_EQ(price, 3);
}

// This is the first refused count: its 2^28 expiry nodes of 8 bytes take 2^31 bytes. The capacity
// of 0 shows that the check comes before the allocation.
TEST(EuropeanPriceTest, CountsBeyondTheArraySizeRuleAreRangeErrors) {
  TBinomialEuropean pricer;
  Set(pricer, Periods((1 << 28) - 1));
  EXPECT_EQ(FailureOf([&](double& price) { pricer.EuropeanPrice(CallPayoff, price); }), kRange);
  EXPECT_EQ(pricer.NodeValuesCapacity(), 0u) << "memory requested";
}

TEST(EuropeanPriceTest, WorkArrayIsReusedAcrossCalls) {
  TBinomialEuropean pricer;
  double first = 0, again = 0;
  Set(pricer, InitialWith(200, 0));
  pricer.EuropeanPrice(PutPayoff, first);
  // A lattice of 200 periods has 201 expiry nodes, and the array holds two entries for each.
  EXPECT_EQ(pricer.NodeValuesCapacity(), 2 * 201u);
  Set(pricer, InitialWith(50, 1));
  pricer.EuropeanPrice(CallPayoff, again);
  // 50 periods would need only 2 * 51 entries, but the larger array is kept.
  EXPECT_EQ(pricer.NodeValuesCapacity(), 2 * 201u);
  Set(pricer, InitialWith(200, 0));
  pricer.EuropeanPrice(PutPayoff, again);
  // The equality is exact, so nothing left in the shared array by the set-up in between may reach
  // the result.
  EXPECT_EQ(again, first);
}

// The known prices and the failures of a valuation, of both exercise
// styles: each row is valued by its style's pricer, the European rows by the
// European pricer alone.
enum class Style { European, American };

// Lets one test body value either style through the same two calls, SetUp and then Price.
class StyledPricer {
 public:
  explicit StyledPricer(Style style) : FStyle(style) {
    if (style == Style::American)
      FPricer = std::make_unique<TBinomial>();
    else
      FPricer = std::make_unique<TBinomialEuropean>();
  }
  void SetUp(const Inputs& in) { Set(*FPricer, in); }
  void Price(TPayoffFunc payoff, double& price) {
    // The cast is valid only because the constructor made a TBinomial for this same style.
    if (FStyle == Style::American)
      static_cast<TBinomial&>(*FPricer).AmericanPrice(payoff, price);
    else
      FPricer->EuropeanPrice(payoff, price);
  }

 private:
  // FStyle and the type of the object behind FPricer are chosen together in the constructor and
  // must keep agreeing, since Price relies on it.
  Style FStyle;
  std::unique_ptr<TBinomialEuropean> FPricer;
};

// The prefix keeps test names unique, as both styles use names such as InitialKind0 in one table.
std::string NameOf(Style style, const char* name) {
  return (style == Style::European ? "European_" : "American_") + std::string(name);
}

// The initial inputs' call, to the digits quoted for it.
double InitialCall(Style style) {
  // Kind 0 prices. The right to exercise early adds 0.003166 to the call.
  return style == Style::European ? 1.171836 : 1.175002;
}

// Known call and put prices of a lattice, to the digits quoted for them.
struct KnownPrice {
  Style style;
  const char* name;
  Inputs in;
  double call, put;
};

void PrintTo(const KnownPrice& c, std::ostream* os) {
  *os << NameOf(c.style, c.name);
}

class KnownPriceTest : public testing::TestWithParam<KnownPrice> {};

TEST_P(KnownPriceTest, MatchesTheQuotedDigits) {
  const KnownPrice& c = GetParam();
  StyledPricer pricer(c.style);
  pricer.SetUp(c.in);
  double call = 0, put = 0;
  pricer.Price(CallPayoff, call);
  pricer.Price(PutPayoff, put);
  // 5e-7 is half a unit of the sixth decimal, the last digit quoted.
  EXPECT_NEAR(call, c.call, 5e-7);
  EXPECT_NEAR(put, c.put, 5e-7);
}

constexpr Style kEuropean = Style::European;
constexpr Style kAmerican = Style::American;

// The rows can be checked against each other. For European prices call - put = S * e^(-qT) - K *
// e^(-rT), which is 0 for the initial inputs and 20 - 18 * 0.987578 = 2.2236 for strike 18 without
// dividend. Without a dividend early exercise adds nothing to the call, so both styles quote
// 2.565475, while the American put is worth more.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownPriceTest,
    testing::Values(KnownPrice{kEuropean, "InitialKind0", InitialWith(32, 0), 1.171836, 1.171836},
                    KnownPrice{kEuropean, "InitialKind1", InitialWith(32, 1), 1.184329, 1.184329},
                    KnownPrice{kEuropean, "StrikeBelowNoDividend", InitialWith(32, 0, 18, 0),
                               2.565475, 0.341875},
                    KnownPrice{kEuropean, "OnePeriod", InitialWith(1, 0), 1.485519, 1.485519},
                    KnownPrice{kAmerican, "InitialKind0", InitialWith(32, 0), 1.175002, 1.175002},
                    KnownPrice{kAmerican, "InitialKind1", InitialWith(32, 1), 1.187047, 1.187379},
                    KnownPrice{kAmerican, "StrikeBelowNoDividend", InitialWith(32, 0, 18, 0),
                               2.565475, 0.348186}),
    [](const auto& param_info) { return NameOf(param_info.param.style, param_info.param.name); });

// A valuation that must fail with a message.
struct ValuationFailure {
  Style style;
  const char* name;
  Inputs in;
  TPayoffFunc payoff;
  const char* message;
};

void PrintTo(const ValuationFailure& c, std::ostream* os) {
  *os << NameOf(c.style, c.name);
}

// Holding is worth more than a double can hold: a flat lattice near the top
// of the range and a one-period discount of e^300 (a strongly negative rate).
Inputs HoldOverflows() {
  // Two periods over one year make dt 0.5. The strike of 0 leaves the payoff at 1e307, which
  // e^300, about 1.9e130, carries beyond a double. Rate and yield are equal so that the stock
  // stays flat, and kind 1 is needed because kind 0 fails when u = d = 1.
  return Inputs{1e307, 0, 0, -600, 1, -600, 2, 1};
}

// With no volatility and no rates u = d = 1, so the stock stays at DBL_MAX and does not overflow
// itself. The first value too large is the payoff, DBL_MAX + DBL_MAX.
const Inputs kPayoffOverflows = With(DBL_MAX, -DBL_MAX, 0, 0, 1, 0, 2, 1);

// Each row must get through the set-up, since the test expects the failure from the valuation
// alone. INT32_MAX is the count whose number of nodes, n + 1, no longer fits an int32_t. The table
// copies kPayoffOverflows while it is initialised, so that constant has to be defined above it.
const std::vector<ValuationFailure> kValuationFailures = {
    {kEuropean, "MinusTwoPeriods", Periods(-2), CallPayoff, kRange},
    {kEuropean, "MinusOnePeriod", Periods(-1), CallPayoff, kRange},
    {kEuropean, "MostNegativePeriods", Periods(INT32_MIN), PutPayoff, kRange},
    {kEuropean, "CountWraps", Periods(INT32_MAX), CallPayoff, kRange},
    {kEuropean, "StockOverflowsKind0", Huge(0), CallPayoff, kOverflow},
    {kEuropean, "StockOverflowsKind1", Huge(1), PutPayoff, kOverflow},
    {kEuropean, "PayoffOverflows", kPayoffOverflows, CallPayoff, kOverflow},
    {kEuropean, "PayoffThrows", Initial(0), ThrowingPayoff, "payoff failed"},
    {kAmerican, "MinusTwoPeriods", Periods(-2), CallPayoff, kRange},
    {kAmerican, "MinusOnePeriod", Periods(-1), PutPayoff, kRange},
    {kAmerican, "CountWraps", Periods(INT32_MAX), CallPayoff, kRange},
    {kAmerican, "StockOverflowsKind0", Huge(0), CallPayoff, kOverflow},
    {kAmerican, "StockOverflowsKind1", Huge(1), PutPayoff, kOverflow},
    {kAmerican, "PayoffOverflows", kPayoffOverflows, CallPayoff, kOverflow},
    {kAmerican, "HoldOverflows", HoldOverflows(), CallPayoff, kOverflow},
    {kAmerican, "PayoffThrows", Initial(0), ThrowingPayoff, "payoff failed"},
};

class ValuationFailureTest : public testing::TestWithParam<ValuationFailure> {};

// SetUp stays outside FailureOf, so a set-up that throws fails the test and is not mistaken for
// the expected failure. The same object is then valued again, which shows that the failure left
// nothing behind that spoils a later price.
TEST_P(ValuationFailureTest, FailsWithItsMessageAndLeavesThePrice) {
  const ValuationFailure& c = GetParam();
  StyledPricer pricer(c.style);
  pricer.SetUp(c.in);
  EXPECT_EQ(FailureOf([&](double& price) { pricer.Price(c.payoff, price); }), c.message);
  // The pricer is still usable.
  pricer.SetUp(Initial(0));
  double price = 0;
  pricer.Price(CallPayoff, price);
  EXPECT_NEAR(price, InitialCall(c.style), 5e-7);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValuationFailureTest, testing::ValuesIn(kValuationFailures),
                         [](const auto& param_info) {
                           return NameOf(param_info.param.style, param_info.param.name);
                         });

}  // namespace
}  // namespace korvel

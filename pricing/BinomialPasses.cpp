#include "pricing/BinomialPasses.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/Float.h"
#include "pricing/VectorKernels.h"

namespace korvel::passes {

namespace {

// A payoff's result enters the lattice like any stored value: a NaN or an
// infinity from a caller's own function is a fault, not a value.
inline double CheckedPayoff(TPayoffFunc Payoff, double Spot, double Strike) {
  return fp::ToDouble(Payoff(Spot, Strike));
}

inline bool IsFinite(double x) {
  return std::fabs(x) <= DBL_MAX;
}

bool AllFinite(const double* x, int32_t count, const TRowPoll& poll) {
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

// ---- Forward --------------------------------------------------------------

// A price stored as a double: the fast form rounds only, the checked form
// raises the overflow where it happens.
template <bool kChecked>
inline double Stored(Extended x) {
  if constexpr (kChecked)
    return fp::ToDouble(x);
  else
    return static_cast<double>(x);
}

template <bool kChecked>
void ExpiryRow(const TLattice& L, double* e, const TRowPoll& poll) {
  const Extended u = L.u;
  const Extended d = L.d;
  e[0] = Stored<kChecked>(L.S);
  for (int32_t k = 1; k <= L.n; ++k) {
    poll.Row();
    for (int32_t j = k; j >= 1; --j) e[j] = Stored<kChecked>(u * e[j - 1]);
    e[0] = Stored<kChecked>(d * e[0]);
  }
}

// Entries [0, count) of a row of the prices from the row before, prev.
// Out of place, so the row can be walked upwards, in memory order: the
// values are those of the in-place recurrence, and any overflow gives the
// same message.
template <bool kChecked>
void PriceRow(const TLattice& L, const double* prev, double* cur, int32_t count) {
  const Extended u = L.u;
  const Extended d = L.d;
  cur[0] = Stored<kChecked>(d * prev[0]);
  for (int32_t j = 1; j < count; ++j) cur[j] = Stored<kChecked>(u * prev[j - 1]);
}

// Forms price rows with the vector or the plain products, which give the
// same numbers, or with the checked ones, which raise an overflow where it
// happens.
class TRowBuilder {
 public:
  TRowBuilder(const TLattice& L, bool Checked)
      : TRowBuilder(L, Checked, !Checked && vec::Enabled() && vec::PricesInRange(L)) {}
  // InRange: the vector products may assume PricesInRange, worked out once
  // by the caller.
  TRowBuilder(const TLattice& L, bool Checked, bool InRange)
      : FLattice(L), FChecked(Checked), FVector(!Checked && vec::Enabled()), FInRange(InRange) {}
  // Entries [0, count) of the row after prev.
  void operator()(const double* prev, double* cur, int32_t count) const {
    if (FVector)
      vec::PriceRow(FLattice, prev, cur, count, FInRange);
    else if (FChecked)
      PriceRow<true>(FLattice, prev, cur, count);
    else
      PriceRow<false>(FLattice, prev, cur, count);
  }

 private:
  const TLattice& FLattice;
  bool FChecked, FVector, FInRange;
};

// Rows 1 to Count of segment s after its checkpoint, into the buffer, each
// up to entry width - 1: an entry depends on the entries below it only.
void SegmentRows(const TAmericanLayout& layout, const TRowBuilder& build, const double* checkpoint,
                 double* buffer, int32_t s, int32_t count, const TRowPoll& poll,
                 int32_t width = INT32_MAX) {
  const double* prev = checkpoint;
  for (int32_t r = 1; r <= count; ++r) {
    poll.Row();
    double* cur = buffer + layout.BufferStart(s, r);
    build(prev, cur, std::min(width - 1, s * layout.Segment + r) + 1);
    prev = cur;
  }
}

// The forward pass over all rows, keeping the checkpoints; returns row n,
// which is in the buffer or the last checkpoint. A single segment leaves
// its rows in the buffer for the valuations; with several, the rows between
// checkpoints are only passed through, in two rows of the buffer used in
// turn, which stay in the cache.
const double* Forward(const TLattice& L, const TAmericanLayout& layout, double* C, double* buffer,
                      bool checked, const TRowPoll& poll) {
  const TRowBuilder build(L, checked);
  const bool through = layout.Segments() > 1;
  const uint64_t stride = static_cast<uint64_t>(layout.n) + 1;
  C[0] = L.S;
  const double* row = C;
  for (int32_t s = 0; s < layout.Segments(); ++s) {
    const int32_t count = layout.RowsAfter(s);
    row = C + layout.CheckpointStart(s);
    if (through) {
      for (int32_t r = 1; r <= count; ++r) {
        poll.Row();
        double* cur = buffer + (r & 1) * stride;
        build(row, cur, s * layout.Segment + r + 1);
        row = cur;
      }
    } else {
      SegmentRows(layout, build, row, buffer, s, count, poll);
      if (count > 0) row = buffer + layout.BufferStart(s, count);
    }
    if (s + 1 < layout.Segments()) {
      poll.Row();
      build(row, C + layout.CheckpointStart(s + 1), (s + 1) * layout.Segment + 1);
      row = C + layout.CheckpointStart(s + 1);
    }
  }
  return row;
}

// ---- European backward ----------------------------------------------------

// True when no value of an induction (European or American) can overflow: every price is
// a product of S and n factors u or d, each rounded up by at most 2^-53, a
// hold value is a convex combination of values below it shrunk by disc <= 1
// (up to three roundings of 2^-64), so every value stays below the largest
// exercise value times 1.01.
// The test is |S| growth^n 2 < 2^998 and |K| < 2^998, the first in binary
// logarithms: a few operations in double whose rounding is far below the
// margin of one in the exponent, and much cheaper than the power itself,
// which matters for small lattices.
bool ValuesCannotOverflow(const TLattice& L) {
  if (!(L.p >= 0 && L.p <= 1 && L.disc <= 1 && std::fabs(L.K) < 0x1p998)) return false;
  if (L.S == 0) return true;
  const double growth = std::max({std::fabs(L.u), std::fabs(L.d), 1.0});
  return std::log2(std::fabs(L.S)) + L.n * std::log2(growth) + 1 < 997;
}

// Entries outside [lo, hi] are +0 and stay +0: p * 0 + (1 - p) * 0 is +0
// for any finite p, and so is disc times it. Only the nodes that can differ
// from zero are computed; a non-finite entry counts as non-zero and so
// reaches entry 0.
template <class TPayoff>
bool EuropeanFast(const TLattice& L, const double* expiry, double* e, double& price,
                  TRowPoll& poll) {
  const int32_t n = L.n;
  const TStrike K(L.K);
  int32_t lo = n + 1;
  int32_t hi = -1;
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) {
      e[i] = TPayoff::Value(expiry[i], K);
      if (e[i] != 0) {
        lo = std::min(lo, i);
        hi = i;
      }
    }
  });
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  if (hi >= 0 && vec::Enabled() && vec::EuropeanApplies(L) && ValuesCannotOverflow(L)) {
    vec::EuropeanBackward(L, e, lo, hi, poll);
  } else if (hi >= 0) {
    for (int32_t k = n; k >= 1; --k) {
      poll.Step(k);
      lo = std::max(lo - 1, 0);
      hi = std::min(hi, k - 1);
      for (int32_t j = lo; j <= hi; ++j) {
        const double h = static_cast<double>(p * e[j + 1] + q * e[j]);
        e[j] = static_cast<double>(disc * h);
      }
    }
  }
  price = e[0];
  return IsFinite(price);
}

double EuropeanChecked(const TLattice& L, TPayoffFunc Payoff, const double* expiry, double* e,
                       TRowPoll& poll) {
  const int32_t n = L.n;
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) e[i] = CheckedPayoff(Payoff, expiry[i], L.K);
  });
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  for (int32_t k = n; k >= 1; --k) {
    poll.Step(k);
    for (int32_t j = 0; j < k; ++j) {
      const double h = fp::ToDouble(p * e[j + 1] + q * e[j]);
      e[j] = fp::ToDouble(disc * h);
    }
  }
  return e[0];
}

// ---- American backward ----------------------------------------------------

// The hold value of a node formed in double, with the complement of p
// rounded to double: within 7 * 2^-53 of the exact hold value relatively
// (all terms are non-negative, so there is no cancellation) and within
// 2^-1070 absolutely in the subnormal range. Needs 0 <= p <= 1,
// non-negative values and no overflow anywhere.
struct TRoughHold {
  double p, q, disc;
  explicit TRoughHold(const TLattice& L)
      : p(L.p), q(static_cast<double>(1.0L - L.p)), disc(L.disc) {}
  // True when the exact hold value is certainly below Exercise.
  bool Below(const double* next, int32_t j, double Exercise) const {
    const double hold = (p * next[j + 1] + q * next[j]) * disc;
    return hold * (1 + 0x1p-46) + 0x1p-1000 < Exercise;
  }
};

// A node whose two successors are both +0 holds +0 and so takes its exercise
// value; [lo, hi] brackets the non-zero values of the row below. With
// kTested the hold and exercise values are tested at every node, because a
// non-finite hold value may lose to the exercise value and vanish; without,
// the caller has shown that no value can overflow.
template <class TPayoff, bool kTested>
bool AmericanFast(const TLattice& L, TAmericanRows& rows, double& price, TRowPoll& poll) {
  const int32_t n = L.n;
  const TStrike K(L.K);
  if (!kTested && vec::Enabled() && vec::AmericanApplies(L)) {
    price = vec::American(L, rows, TPayoff::kExerciseLow, poll);
    return true;
  }
  int32_t lo = n + 1;
  int32_t hi = -1;
  // The exercise values of nodes [first, last] of row i, tracking the
  // non-zero ones.
  auto exercise = [&](const double* prices, double* values, int32_t first, int32_t last) {
    for (int32_t j = first; j <= last; ++j) {
      const double x = TPayoff::Value(prices[j], K);
      if (kTested && !IsFinite(x)) return false;
      values[j] = x;
      if (x != 0) {
        lo = std::min(lo, j);
        hi = j;
      }
    }
    return true;
  };
  bool expiryFinite = true;
  const double* expiry = rows.Prices(n, poll);
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    expiryFinite = expiryFinite && exercise(expiry, rows.Values(n), first, last - 1);
  });
  if (!expiryFinite) return false;
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  const TRoughHold rough(L);
  for (int32_t i = n - 1; i >= 0; --i) {
    poll.Step(i + 1);
    const double* next = rows.Values(i + 1);
    const double* prices = rows.Prices(i, poll);
    double* values = rows.Values(i);
    // Nodes [from, to] have a non-zero successor; the others exercise.
    const int32_t from = hi >= 0 ? std::max(lo - 1, 0) : i + 1;
    const int32_t to = hi >= 0 ? std::min(hi, i) : i;
    lo = i + 1;
    hi = -1;
    if (!exercise(prices, values, 0, from - 1)) return false;
    int32_t first = from;
    int32_t last = to;
    if constexpr (!kTested) {
      // Where the hold value is certainly below the exercise value the node
      // exercises without computing the hold value exactly.
      const int32_t step = TPayoff::kExerciseLow ? 1 : -1;
      int32_t& edge = TPayoff::kExerciseLow ? first : last;
      while (first <= last) {
        const double x = TPayoff::Value(prices[edge], K);
        if (!rough.Below(next, edge, x)) break;
        values[edge] = x;
        edge += step;
      }
    }
    for (int32_t j = first; j <= last; ++j) {
      const double hold = static_cast<double>((p * next[j + 1] + q * next[j]) * disc);
      const double x = TPayoff::Value(prices[j], K);
      // Both tests, without a branch between them.
      if (kTested && (int{!IsFinite(hold)} | int{!IsFinite(x)})) return false;
      values[j] = hold > x ? hold : x;
    }
    if (from <= to) {
      lo = std::min(lo, from);
      hi = to;
    }
    if (!exercise(prices, values, std::max(to + 1, from), i)) return false;
  }
  price = rows.Values(0)[0];
  return true;
}

double AmericanChecked(const TLattice& L, TPayoffFunc Payoff, TAmericanRows& rows, TRowPoll& poll) {
  const int32_t n = L.n;
  {
    const double* prices = rows.Prices(n, poll);
    double* values = rows.Values(n);
    InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
      for (int32_t j = first; j < last; ++j) values[j] = CheckedPayoff(Payoff, prices[j], L.K);
    });
  }
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  for (int32_t i = n - 1; i >= 0; --i) {
    poll.Step(i + 1);
    const double* next = rows.Values(i + 1);
    const double* prices = rows.Prices(i, poll);
    double* values = rows.Values(i);
    for (int32_t j = 0; j <= i; ++j) {
      const double hold = fp::ToDouble((p * next[j + 1] + q * next[j]) * disc);
      const double exercise = CheckedPayoff(Payoff, prices[j], L.K);
      values[j] = fp::Greater(hold, exercise) ? hold : exercise;
    }
  }
  return rows.Values(0)[0];
}

// The fast forms need a finite strike (a finite payoff of finite prices
// except by overflow) and one of the library's payoffs.
enum class TFastPayoff { None, Call, Put };

TFastPayoff FastPayoff(const TLattice& L, TPayoffFunc Payoff) {
  if (!IsFinite(L.K)) return TFastPayoff::None;
  if (Payoff == &CallPayoff) return TFastPayoff::Call;
  if (Payoff == &PutPayoff) return TFastPayoff::Put;
  return TFastPayoff::None;
}

}  // namespace

namespace {

// True when a valuation of Payoff needs only the low prices of the lattice:
// a put on a lattice whose prices rise along the rows, with d <= 1 <= u,
// valued by the vector forms, and whose prices cannot overflow anywhere, so
// that the prices left out could raise no fault either. Nor can its values
// overflow, so the fast pass never turns to the checked one, which would
// read the prices left out. The cheap tests first: the others take
// logarithms.
bool LowPricesSuffice(const TLattice& L, TPayoffFunc Payoff) {
  return FastPayoff(L, Payoff) == TFastPayoff::Put && vec::Enabled() && L.S > 0 && L.d > 0 &&
         L.d <= 1 && L.u >= 1 && vec::EuropeanApplies(L) && ValuesCannotOverflow(L) &&
         vec::PricesInRange(L);
}

// The put's expiry prices, in place as BuildExpiryRow forms them, but only
// those below K and the first at or above it (see ForwardPutPrefix); the
// entries after them become +infinity, where the put's payoff is +0 as at
// any price at or above K.
void ExpiryPutPrefix(const TLattice& L, double* e, const TRowPoll& poll) {
  const Extended d = L.d;
  e[0] = L.S;
  int32_t b = L.S < L.K ? 1 : 0;
  int32_t width = 0;
  for (int32_t k = 1; k <= L.n; ++k) {
    poll.Row();
    width = std::min(k, b);
    vec::Products(L.u, e, e + 1, width, true);
    e[0] = static_cast<double>(d * e[0]);
    while (b <= width && e[b] < L.K) ++b;
  }
  std::fill(e + width + 1, e + L.n + 1, HUGE_VAL);
}

}  // namespace

void BuildExpiryRow(const TLattice& L, TPayoffFunc Payoff, double* Row, TRowPoll& Poll,
                    bool& Whole) {
  Whole = !LowPricesSuffice(L, Payoff);
  if (Whole)
    BuildExpiryRow(L, Row, Poll);
  else
    ExpiryPutPrefix(L, Row, Poll);
}

void BuildExpiryRow(const TLattice& L, double* Row, TRowPoll& Poll) {
  // Every stored price passes on to the expiry row through the products, so
  // a non-finite value anywhere leaves one there.
  if (vec::Enabled())
    vec::ExpiryRow(L, Row, Poll);
  else
    ExpiryRow<false>(L, Row, Poll);
  if (!AllFinite(Row, L.n + 1, Poll)) ExpiryRow<true>(L, Row, Poll);
}

TAmericanLayout TAmericanLayout::For(int32_t n) {
  // A lattice that fits in cache whole is one segment: its rows stay in the
  // buffer from the forward pass to the valuations of the set-up.
  constexpr uint64_t kWhole = uint64_t{1} << 16;
  const auto rows = static_cast<uint64_t>(n) + 1;
  if (rows * (rows + 1) / 2 <= kWhole) return {n, n + 1};
  // Otherwise the segment length that makes the checkpoints (n² / 2 Segment
  // doubles) and the buffer (n × Segment) smallest together.
  return {n, static_cast<int32_t>(std::ceil(std::sqrt(n / 2.0)))};
}

uint64_t TAmericanLayout::Buffer() const {
  // The last segment may be shorter than the one before it, with longer
  // rows.
  uint64_t largest = 0;
  for (int32_t s = std::max(Segments() - 2, 0); s < Segments(); ++s)
    largest = std::max(largest, BufferStart(s, RowsAfter(s) + 1));
  return largest;
}

int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, double* Checkpoints,
                         double* Buffer, TRowPoll& Poll) {
  // Every stored price passes on to row n through the products, so a
  // non-finite value anywhere leaves one there.
  const double* last = Forward(L, Layout, Checkpoints, Buffer, false, Poll);
  if (!AllFinite(last, L.n + 1, Poll)) Forward(L, Layout, Checkpoints, Buffer, true, Poll);
  if (Layout.Segments() > 1) return -1;
  return Layout.n > 0 ? 0 : -1;
}

namespace {

// The low prices that a put valued in tiles reads: those below K, at the
// columns below b_i in row i, and the first one at or above it, at b_i. On a
// rising lattice with d <= 1 <= u, b_i is b_(i-1) or one more: the price at
// b_(i-1) - 1 is at most that at b_(i-1) - 1 of the row before, below K, and
// the one at b_(i-1) + 1 is u times the one at b_(i-1) of the row before, at
// least K. So row i is built up to b_(i-1), from row i - 1 up to
// b_(i-1) - 1, and b_i follows without the price at b_(i-1) + 1. The
// checkpoint rows are filled up with +infinity after the prices built (the
// tiles look for b_a in them). With all prices in range no product can
// overflow, here or in the prices left out.
void ForwardPutPrefix(const TLattice& L, const TAmericanLayout& layout, double* C, double* buffer,
                      const TRowPoll& poll) {
  const TRowBuilder build(L, false, true);
  const uint64_t stride = static_cast<uint64_t>(layout.n) + 1;
  C[0] = L.S;
  int32_t b = L.S < L.K ? 1 : 0;
  const double* prev = C;
  for (int32_t i = 1; i <= layout.n; ++i) {
    poll.Row();
    const int32_t s = i / layout.Segment;
    const bool checkpoint = i == s * layout.Segment;
    double* cur = checkpoint ? C + layout.CheckpointStart(s) : buffer + (i & 1) * stride;
    const int32_t width = std::min(i, b);
    build(prev, cur, width + 1);
    while (b <= width && cur[b] < L.K) ++b;
    if (checkpoint) std::fill(cur + width + 1, cur + i + 1, HUGE_VAL);
    prev = cur;
  }
}

}  // namespace

int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, TPayoffFunc Payoff,
                         double* Checkpoints, double* Buffer, TRowPoll& Poll, bool& Whole) {
  Whole = !(vec::Enabled() && vec::TilesApply(L, Layout) && vec::AmericanApplies(L) &&
            LowPricesSuffice(L, Payoff));
  if (Whole) return BuildCheckpoints(L, Layout, Checkpoints, Buffer, Poll);
  ForwardPutPrefix(L, Layout, Checkpoints, Buffer, Poll);
  return -1;
}

TAmericanRows::TAmericanRows(const TLattice& L, const TAmericanLayout& Layout,
                             const double* Checkpoints, double* Buffer, double* Values,
                             int32_t Built)
    : FLattice(L),
      FLayout(Layout),
      FCheckpoints(Checkpoints),
      FBuffer(Buffer),
      FValues(Values),
      FStride(static_cast<uint64_t>(Layout.n) + 1),
      FBuilt(Built) {}

const double* TAmericanRows::Prices(int32_t i, const TRowPoll& Poll, int32_t Width) {
  const int32_t s = i / FLayout.Segment;
  const int32_t r = i - s * FLayout.Segment;
  if (r == 0) return FCheckpoints + FLayout.CheckpointStart(s);
  if (FBuilt != s || FWidth < Width) Rebuild(s, Width, Poll);
  return FBuffer + FLayout.BufferStart(s, r);
}

// The checkpoints were formed without a fault, so the same products form
// the rows after them again without one.
void TAmericanRows::Rebuild(int32_t s, int32_t Width, const TRowPoll& Poll) {
  FBuilt = -1;
  if (FInRange < 0) FInRange = vec::Enabled() && vec::PricesInRange(FLattice);
  const int32_t rows = FLayout.RowsAfter(s);
  SegmentRows(FLayout, TRowBuilder(FLattice, false, FInRange > 0),
              FCheckpoints + FLayout.CheckpointStart(s), FBuffer, s, rows, Poll, Width);
  FBuilt = s;
  FWidth = Width > s * FLayout.Segment + rows ? kWhole : Width;
}

double European(const TLattice& L, TPayoffFunc Payoff, const double* Expiry, double* Work,
                TRowPoll& Poll) {
  double price = 0;
  switch (FastPayoff(L, Payoff)) {
    case TFastPayoff::Call:
      if (EuropeanFast<TCall>(L, Expiry, Work, price, Poll)) return price;
      break;
    case TFastPayoff::Put:
      if (EuropeanFast<TPut>(L, Expiry, Work, price, Poll)) return price;
      break;
    case TFastPayoff::None:
      return EuropeanChecked(L, Payoff, Expiry, Work, Poll);
  }
  // The fast form found a fault. When the expiry prices shared the work
  // array they are gone: build them again (the same numbers) first.
  if (Expiry == Work) BuildExpiryRow(L, Work, Poll);
  return EuropeanChecked(L, Payoff, Expiry, Work, Poll);
}

double American(const TLattice& L, TPayoffFunc Payoff, TAmericanRows& Rows, TRowPoll& Poll) {
  double price = 0;
  switch (FastPayoff(L, Payoff)) {
    case TFastPayoff::Call:
      if (ValuesCannotOverflow(L) ? AmericanFast<TCall, false>(L, Rows, price, Poll)
                                  : AmericanFast<TCall, true>(L, Rows, price, Poll))
        return price;
      break;
    case TFastPayoff::Put:
      if (ValuesCannotOverflow(L) ? AmericanFast<TPut, false>(L, Rows, price, Poll)
                                  : AmericanFast<TPut, true>(L, Rows, price, Poll))
        return price;
      break;
    case TFastPayoff::None:
      break;
  }
  return AmericanChecked(L, Payoff, Rows, Poll);
}

}  // namespace korvel::passes

/*
 * Values one option on a binomial lattice by backward induction, keeps its first rows and turns
 * them into text. ListLattice takes the lattice's factors from a pricer's set-up, then walks from
 * the last period to row 0, each row's values worked out from those of the row after it. Rows past
 * the listing limit are valued all the same, since the earlier ones rest on them, but are not
 * copied out. ListingText works from the returned rows alone.
 */
#include "pricing/LatticeListing.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/FixedFormat.h"
#include "platform/Float.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"
#include "pricing/LatticeStorage.h"

namespace korvel {

namespace {

// Listed.Rows must already reach row i. Exercised is left at false, which suits European rows and
// the last period.
void KeepRow(TListedLattice& Listed, int32_t i, const double* Prices, const double* Values) {
  std::vector<TListedNode>& row = Listed.Rows[static_cast<size_t>(i)];
  row.resize(static_cast<size_t>(i) + 1);
  for (int32_t j = 0; j <= i; ++j) {
    row[static_cast<size_t>(j)].Price = Prices[j];
    row[static_cast<size_t>(j)].Value = Values[j];
  }
}

}  // namespace

TListedLattice ListLattice(const TPricingInputs& Inputs, bool Put, bool American,
                           TWorkControl* Control) {
  // The one derivation of the lattice: the pricers' own set-up.
  TBinomialEuropean setUp;
  setUp.SetParams(Inputs);
  const int32_t n = setUp.Periods();
  const int32_t count = passes::NodeCount(n);
  // n = -1 leaves no row for the stock price.
  if (count <= 0) throw ERangeError();
  const auto layout = passes::TAmericanLayout::For(n);
  const int32_t last = std::min(n, kListedPeriods);
  // Rows 0 to last hold 1 + 2 + ... + (last + 1) nodes: 201 * 202 / 2 = 20301 when last is 200.
  // Each counts as two doubles, price and value, in the check below.
  const uint64_t kept = static_cast<uint64_t>(last + 1) * static_cast<uint64_t>(last + 2) / 2;
  CheckMemoryForDoubles(layout.Total() + 2 * kept);

  const passes::TLattice lattice{setUp.StockPrice(),
                                 setUp.StrikePrice(),
                                 setUp.UpFactor(),
                                 setUp.DownFactor(),
                                 setUp.ProbUp(),
                                 setUp.Discount(),
                                 n};
  const TPayoffFunc payoff = Put ? PutPayoff : CallPayoff;
  // These blocks own the memory that rows works in below, so they must stay reserved as they are
  // until the walk ends.
  TDoubleBlock checkpoints, buffer, values;
  checkpoints.Reserve(layout.Checkpoints());
  buffer.Reserve(layout.Buffer());
  values.Reserve(layout.ValueRows());

  TListedLattice listed;
  listed.Periods = n;
  listed.American = American;
  listed.Rows.resize(static_cast<size_t>(last) + 1);

  passes::TRowPoll poll(Control, n);
  // The prices alone: the induction below is this listing's own.
  const passes::TPassPlan plan = passes::PlanValuation(lattice, nullptr, &layout);
  const int32_t built =
      passes::BuildCheckpoints(lattice, layout, plan, checkpoints.Data(), buffer.Data(), poll);
  passes::TAmericanRows rows(lattice, layout, plan, checkpoints.Data(), buffer.Data(),
                             values.Data(), built);
  const double K = lattice.K;
  const Extended p = lattice.p;
  const Extended q = fp::Sub(1, p);
  const Extended disc = lattice.disc;

  {
    const double* prices = rows.Prices(n, poll);
    double* v = rows.Values(n);
    // With no later period to hold on for, the value is the payoff itself. A kept last row shows
    // no exercise marks, even for an American option.
    for (int32_t j = 0; j <= n; ++j) v[j] = payoff(prices[j], K);
    if (n <= last) KeepRow(listed, n, prices, v);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    poll.Step(i + 1);
    const double* later = rows.Values(i + 1);
    double* now = rows.Values(i);
    if (!American) {
      // As the European induction: the bracket rounded, then discounted.
      for (int32_t j = 0; j <= i; ++j) {
        const double hold = fp::ToDouble(fp::Add(fp::Mul(p, later[j + 1]), fp::Mul(q, later[j])));
        now[j] = fp::ToDouble(fp::Mul(disc, hold));
      }
      // The European values don't depend on the stock prices, so these are asked for only where a
      // row is listed; the American branch needs them in every row.
      if (i <= last) KeepRow(listed, i, rows.Prices(i, poll), now);
      continue;
    }
    // As the American induction: one rounding after the discount, exercise
    // taken when holding on is not worth more.
    const double* prices = rows.Prices(i, poll);
    // Stays null for rows beyond the listing, which are valued but not stored.
    std::vector<TListedNode>* keptRow = nullptr;
    if (i <= last) {
      keptRow = &listed.Rows[static_cast<size_t>(i)];
      keptRow->resize(static_cast<size_t>(i) + 1);
    }
    for (int32_t j = 0; j <= i; ++j) {
      const double hold =
          fp::ToDouble(fp::Mul(fp::Add(fp::Mul(p, later[j + 1]), fp::Mul(q, later[j])), disc));
      const double exercise = payoff(prices[j], K);
      now[j] = fp::Greater(hold, exercise) ? hold : exercise;
      if (keptRow) {
        TListedNode& node = (*keptRow)[static_cast<size_t>(j)];
        node.Price = prices[j];
        node.Value = now[j];
        // Strictly above, so a tie is not marked: with hold and exercise both 0 the value is 0 and
        // the flag stays false.
        node.Exercised = exercise > hold;
      }
    }
  }
  poll.Finish();
  return listed;
}

std::string ListingText(const TListedLattice& Lattice, int Precision, int Digits, char Separator) {
  std::string text;
  // Width of the largest period number, so the colons line up: with rows 0 to 200 it is 3, and
  // period 7 gets two blanks. The empty case is caught because size() - 1 would wrap.
  const size_t width = std::to_string(Lattice.Rows.empty() ? 0 : Lattice.Rows.size() - 1).size();
  for (size_t i = 0; i < Lattice.Rows.size(); ++i) {
    const std::string period = std::to_string(i);
    text.append(width - period.size(), ' ');
    text += period;
    text += ':';
    for (const TListedNode& node : Lattice.Rows[i]) {
      text += "  ";
      text += FloatToFixed(node.Price, Precision, Digits, Separator);
      text += '/';
      text += FloatToFixed(node.Value, Precision, Digits, Separator);
      if (node.Exercised) text += '*';
    }
    text += '\n';
  }
  const auto listed = static_cast<int64_t>(Lattice.Rows.size());
  // Periods + 1 rows exist, counted in 64 bits so that the largest period count cannot overflow.
  // With 500 periods and 201 rows listed, the line reports 300 periods, 201 to 500.
  if (Lattice.Periods + int64_t{1} > listed) {
    text += std::to_string(Lattice.Periods + int64_t{1} - listed) + " periods not listed (" +
            std::to_string(listed) + " to " + std::to_string(Lattice.Periods) + ")\n";
  }
  return text;
}

}  // namespace korvel

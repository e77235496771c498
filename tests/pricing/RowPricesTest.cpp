// Several rows' prices at once: each row's prices and failure as
// ValueOptions gives them for the row alone, on the plain passes and every
// vector unit (where rows of one period count share lanes passes).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Float.h"
#include "platform/WorkControl.h"
#include "pricing/Greeks.h"
#include "pricing/RowPrices.h"
#include "tests/pricing/VectorPaths.h"

namespace korvel {
namespace {

using RowPricesTest = testing_paths::PathTest;

std::string FailureOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& e) {
    return e.what();
  }
}

TEST_P(RowPricesTest, EachRowAsValuedAlone) {
  std::vector<TRowPrices> rows;
  const auto add = [&](TPricingInputs in) { rows.push_back({in, {}, nullptr}); };
  // Failing rows before, between and after rows that share passes.
  add({20, 20, 0.3, 0.05, 0.25, 0.05, 0, 0});  // no periods: a division by zero
  for (int32_t i = 0; i < 11; ++i) {
    add({18.0 + i, 20, 0.2 + 0.03 * i, 0.05, 0.5, 0.02, 50, i % 2});
    if (i % 4 == 1) add({20, 20, 3, 0.05, 1, 0.0, 2, 1});        // "p = 1/2" refused
    if (i % 5 == 2) add({20, 20, 0.3, 0.05, 0.25, 0.05, i, 0});  // a period count of its own
  }
  add({20, 30, 0.4, 0.02, 1, 0.0, 301, 0});           // beyond the lanes
  add({0x1p990, 0x1p990, 0.3, 0.05, 1, 0.0, 40, 0});  // prices out of the lanes' range
  add({20, 20, 0.3, 0.05, 0.25, 0.05, 0, 0});
  add({20, 20, 0.3, 0.05, 0.25, 0.05, 1, 0});  // too few periods for the Greeks
  add({20, 20, 1.17, 0.05, 1, 0.0, 2, 1});     // vega's revaluation refused
  add({21, 20, 0.25, 0.05, 0.5, 0.02, 50, 0});
  TChoice callOnly;
  callOnly.Put = false;
  TChoice americanPut;
  americanPut.Call = false;
  americanPut.European = false;
  for (const bool greeks : {false, true})
    for (const TChoice& choice : {TChoice{}, callOnly, americanPut}) {
      TWorkControl control;
      TBinomial together;
      together.SetWorkControl(&control);
      ValueRows(rows, choice, together, greeks);
      TWorkControl aloneControl;
      for (const TRowPrices& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "greeks " << greeks << " n " << row.Inputs.Periods << " S "
                     << row.Inputs.StockPrice << " vol " << row.Inputs.Volatility);
        TBinomial pricer;
        pricer.SetWorkControl(&aloneControl);
        try {
          const TOptionResults alone = ValueOptions(pricer, row.Inputs, choice, greeks);
          ASSERT_FALSE(row.Failure) << FailureOf(row.Failure);
          for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(fp::SameBits(row.Prices[i], alone[i] ? alone[i]->Price : 0.0)) << i;
            const TGreeks want = alone[i] && alone[i]->Greeks ? *alone[i]->Greeks : TGreeks{};
            for (const TGreekField& g : kGreekFields)
              EXPECT_TRUE(fp::SameBits(row.Greeks[i].*g.Member, want.*g.Member)) << i << g.Name;
          }
        } catch (const Exception& e) {
          ASSERT_TRUE(row.Failure) << e.what();
          EXPECT_EQ(FailureOf(row.Failure), e.what());
        }
      }
      // A row that fails with its Greeks is valued again alone.
      if (!greeks) {
        EXPECT_EQ(control.Steps.load(), aloneControl.Steps.load());
      }
    }
}

TEST_P(RowPricesTest, CancelEndsEveryRow) {
  std::vector<TRowPrices> rows(9, TRowPrices{{20, 20, 0.3, 0.05, 0.25, 0.05, 50, 0}, {}, nullptr});
  TWorkControl control;
  control.RequestCancel();
  EXPECT_THROW(ValueRows(rows, TChoice{}, &control), ECancelled);
}

INSTANTIATE_TEST_SUITE_P(Paths, RowPricesTest, testing::ValuesIn(testing_paths::AllPaths()),
                         testing_paths::PathName);

}  // namespace
}  // namespace korvel

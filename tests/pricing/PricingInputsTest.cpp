/*
 * Checks the way from the texts of the input window to a TPricingInputs record and back. Most
 * tests take the initial texts, change one, let ReadInputs fill the record and then let ShowInputs
 * write it back into the same texts. That order matters, because both calls work on one
 * TInputTexts: ReadInputs may fill an empty maximum price there, and ShowInputs depends on the
 * time unit still selected in it. The remaining tests cover failures part-way through reading, the
 * comparison of two records and the list of texts that cannot be read.
 */
#include "pricing/PricingInputs.h"

#include <gtest/gtest.h>
#include <vector>

#include <functional>

namespace korvel {
namespace {

// A record that no conversion can produce, to see which fields were written.
TPricingInputs Untouched() {
  // OverflowStopsAtTheFailingField looks for the -7 to tell an old field from a new one, so no
  // case there may use a text that reads as -7. The 9 is for Kind.
  return TPricingInputs{-7, -7, -7, -7, -7, -7, -7, 9};
}

TEST(PricingInputsTest, InitialTextsGiveTheInitialRecordAndComeBackUnchanged) {
  TInputTexts texts;
  TPricingInputs inputs;
  ReadInputs(texts, inputs);
  // The comparisons are exact: each field must be the double nearest the decimal value, with no
  // tolerance for a second rounding.
  EXPECT_EQ(inputs.StockPrice, 20);
  EXPECT_EQ(inputs.StrikePrice, 20);
  EXPECT_EQ(inputs.MaturityTime, 0.25);
  EXPECT_EQ(inputs.InterestRate, 0.05);
  EXPECT_EQ(inputs.Volatility, 0.3);
  EXPECT_EQ(inputs.DividendYield, 0.05);
  EXPECT_EQ(inputs.Periods, 32);
  EXPECT_EQ(inputs.Kind, 0);
  // The maximum price has no field in the record; ReadInputs writes it straight into the texts.
  EXPECT_EQ(texts.EditMaxPrice, "40");

  // ShowInputs overwrites the texts in place, so they are copied first.
  const TInputTexts before = texts;
  ShowInputs(inputs, texts);
  EXPECT_EQ(texts.EditStockPrice, before.EditStockPrice);
  EXPECT_EQ(texts.EditStrikePrice, before.EditStrikePrice);
  EXPECT_EQ(texts.EditMaturityTime, before.EditMaturityTime);
  EXPECT_EQ(texts.EditInterestRate, before.EditInterestRate);
  EXPECT_EQ(texts.EditVolatility, before.EditVolatility);
  EXPECT_EQ(texts.EditDividend, before.EditDividend);
  EXPECT_EQ(texts.EditPeriods, before.EditPeriods);
}

// One text changed from the initial ones: the field it feeds, and the text
// ShowInputs writes back for it.
struct FieldCase {
  // Only a label for messages. It may contain blanks because the test names are made from the
  // index instead.
  const char* name;
  std::function<void(TInputTexts&)> edit;
  std::function<double(const TPricingInputs&)> field;
  // A double serves for the period count too, since it holds any 32-bit integer exactly.
  double value;
  std::function<std::string(const TInputTexts&)> shown;
  const char* text;
};

class PricingInputsFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(PricingInputsFieldTest, ReadsAndShowsTheField) {
  const FieldCase& c = GetParam();
  TInputTexts texts;
  c.edit(texts);
  TPricingInputs inputs;
  ReadInputs(texts, inputs);
  EXPECT_EQ(c.field(inputs), c.value) << c.name;
  // The texts keep the edited time unit, so a maturity read in days is also shown in days.
  ShowInputs(inputs, texts);
  EXPECT_EQ(c.shown(texts), c.text) << c.name;
}

const auto kStock = [](const TPricingInputs& i) { return i.StockPrice; };
const auto kVolatility = [](const TPricingInputs& i) { return i.Volatility; };
const auto kRate = [](const TPricingInputs& i) { return i.InterestRate; };
const auto kMaturity = [](const TPricingInputs& i) { return i.MaturityTime; };
const auto kPeriods = [](const TPricingInputs& i) { return double(i.Periods); };
const auto kStockText = [](const TInputTexts& t) { return t.EditStockPrice; };
const auto kVolatilityText = [](const TInputTexts& t) { return t.EditVolatility; };
const auto kRateText = [](const TInputTexts& t) { return t.EditInterestRate; };
const auto kMaturityText = [](const TInputTexts& t) { return t.EditMaturityTime; };
const auto kPeriodsText = [](const TInputTexts& t) { return t.EditPeriods; };

// A text that cannot be read counts as 1 and is then treated like any other: "abc" as a volatility
// is 1 %, so 0.01, and "1" replaces it on the way back. "$1A" is 1 * 16 + 10 = 26, and 2147483648
// is one more than a 32-bit integer holds, so it takes the default. Volatility 1e309 is beyond a
// double, but is divided by 100 before it is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, PricingInputsFieldTest,
    testing::Values(
        FieldCase{"unreadable volatility", [](auto& texts) { texts.EditVolatility = "abc"; },
                  kVolatility, 0.01, kVolatilityText, "1"},
        FieldCase{"empty stock price", [](auto& texts) { texts.EditStockPrice = ""; }, kStock, 1,
                  kStockText, "1"},
        FieldCase{"blanks around a price", [](auto& texts) { texts.EditStockPrice = "  21.5 "; },
                  kStock, 21.5, kStockText, "21.5"},
        FieldCase{"exponent", [](auto& texts) { texts.EditStockPrice = "1.5e-7"; }, kStock, 1.5e-7,
                  kStockText, "1.5E-7"},
        // The percentage is scaled at extended precision and rounded once:
        // 35 % is the double nearest 0.35, not 35 * 0.01 in doubles.
        FieldCase{"35 percent", [](auto& texts) { texts.EditInterestRate = "35"; }, kRate,
                  0x1.6666666666666p-2, kRateText, "35"},
        FieldCase{"negative rate", [](auto& texts) { texts.EditInterestRate = "-2"; }, kRate, -0.02,
                  kRateText, "-2"},
        FieldCase{"volatility 1e309 fits once scaled",
                  [](auto& texts) { texts.EditVolatility = "1e309"; }, kVolatility, 1e307,
                  kVolatilityText, "1E309"},
        FieldCase{"tiny volatility underflows quietly",
                  [](auto& texts) { texts.EditVolatility = "1e-400"; }, kVolatility, 0,
                  kVolatilityText, "0"},
        FieldCase{"90 trading days",
                  [](auto& texts) {
                    // A year has 250 trading days here: 90 / 250 = 0.36. Selecting days alone does
                    // not rewrite the text, so the next case reads 0.25 as days and gets 0.25 /
                    // 250 = 0.001.
                    texts.EditMaturityTime = "90";
                    texts.RadioGroupTime = kTimeDays;
                  },
                  kMaturity, 0.36, kMaturityText, "90"},
        FieldCase{"days selected, text not converted",
                  [](auto& texts) { texts.RadioGroupTime = kTimeDays; }, kMaturity, 0.001,
                  kMaturityText, "0.25"},
        FieldCase{"unreadable maturity in days",
                  [](auto& texts) {
                    // The default of 1 is put in before the unit is applied, so it means one day,
                    // 1 / 250 = 0.004, and not one year.
                    texts.EditMaturityTime = "x";
                    texts.RadioGroupTime = kTimeDays;
                  },
                  kMaturity, 0.004, kMaturityText, "1"},
        FieldCase{"an unknown unit means years", [](auto& texts) { texts.RadioGroupTime = 5; },
                  kMaturity, 0.25, kMaturityText, "0.25"},
        FieldCase{"empty periods", [](auto& texts) { texts.EditPeriods = ""; }, kPeriods, 1,
                  kPeriodsText, "1"},
        FieldCase{"negative periods stored unchecked",
                  [](auto& texts) { texts.EditPeriods = "-5"; }, kPeriods, -5, kPeriodsText, "-5"},
        FieldCase{"leading blank", [](auto& texts) { texts.EditPeriods = " 12"; }, kPeriods, 12,
                  kPeriodsText, "12"},
        FieldCase{"trailing blank", [](auto& texts) { texts.EditPeriods = "12 "; }, kPeriods, 1,
                  kPeriodsText, "1"},
        FieldCase{"hexadecimal", [](auto& texts) { texts.EditPeriods = "$1A"; }, kPeriods, 26,
                  kPeriodsText, "26"},
        FieldCase{"periods out of range", [](auto& texts) { texts.EditPeriods = "2147483648"; },
                  kPeriods, 1, kPeriodsText, "1"}),
    [](const auto& param_info) { return "case" + std::to_string(param_info.index); });

// A single blank or an unreadable text counts as filled and is left alone; only a text of length
// zero is replaced.
TEST(PricingInputsTest, MaxPriceIsFilledOnlyWhenExactlyEmpty) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "40"}, {" ", " "}, {"abc", "abc"}, {"100", "100"}};
  for (const auto& [before, after] : cases) {
    TInputTexts texts;
    texts.EditMaxPrice = before;
    TPricingInputs inputs;
    ReadInputs(texts, inputs);
    EXPECT_EQ(texts.EditMaxPrice, after) << '"' << before << '"';
    ShowInputs(inputs, texts);
    EXPECT_EQ(texts.EditMaxPrice, after) << "ShowInputs must not write it";
  }
}

TEST(PricingInputsTest, TheUsersDecimalSeparatorIsUsedBothWays) {
  TInputTexts texts;
  // The maturity has to be replaced as well, because the initial 0.25 cannot be read with a comma
  // as separator.
  texts.EditMaturityTime = "0,5";
  texts.EditVolatility = "12,5";
  TPricingInputs inputs;
  ReadInputs(texts, inputs, ',');
  // Both expected values are exact in binary, so these checks concern the separator and not
  // rounding.
  EXPECT_EQ(inputs.MaturityTime, 0.5);
  EXPECT_EQ(inputs.Volatility, 0.125);
  ShowInputs(inputs, texts, ',');
  EXPECT_EQ(texts.EditMaturityTime, "0,5");
  EXPECT_EQ(texts.EditVolatility, "12,5");
}

TEST(PricingInputsTest, KindIsNeverTouched) {
  TInputTexts texts;
  TPricingInputs inputs;
  // Differs from the 0 of a new record, so that a call resetting the field would be noticed.
  inputs.Kind = 1;
  ReadInputs(texts, inputs);
  ShowInputs(inputs, texts);
  EXPECT_EQ(inputs.Kind, 1);
}

// An overflow stops ReadInputs at its field: the earlier fields are new,
// the failing one and the later ones keep their old values.
TEST(PricingInputsTest, OverflowStopsAtTheFailingField) {
  struct Case {
    const char* name;
    std::function<void(TInputTexts&)> edit;
    // Also the index of the field that fails, as the fields are counted from 0 in the same order.
    int written;  // fields written before the failure, in reading order
    // The maximum price is filled after the strike price and before the volatility, so a failure
    // in either price leaves it empty.
    bool maxPriceFilled;
  };
  // The numbers can be read at extended precision but do not fit a double once scaled: 1e311 % is
  // 1e309, above the limit of about 1.8e308. A text beyond the extended range, such as 1e5000,
  // would count as unreadable instead and take the default.
  const Case cases[] = {
      {"stock price", [](auto& texts) { texts.EditStockPrice = "1e400"; }, 0, false},
      {"strike price", [](auto& texts) { texts.EditStrikePrice = "-1e400"; }, 1, false},
      {"volatility", [](auto& texts) { texts.EditVolatility = "1e311"; }, 2, true},
      {"interest rate", [](auto& texts) { texts.EditInterestRate = "1e311"; }, 3, true},
      {"maturity", [](auto& texts) { texts.EditMaturityTime = "2e308"; }, 4, true},
      {"dividend", [](auto& texts) { texts.EditDividend = "1e4000"; }, 5, true},
  };
  for (const Case& c : cases) {
    TInputTexts texts;
    c.edit(texts);
    TPricingInputs inputs = Untouched();
    // ADD_FAILURE does not end the test, so the fields are checked even if nothing is thrown.
    try {
      ReadInputs(texts, inputs);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const EOverflow& e) {
      EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    // Must stay in the order in which ReadInputs reads, since the position is compared with
    // written. This is not the order in which the first test lists the fields.
    const double fields[] = {inputs.StockPrice,     inputs.StrikePrice,  inputs.Volatility,
                             inputs.InterestRate,   inputs.MaturityTime, inputs.DividendYield,
                             double(inputs.Periods)};
    // Works in both directions: with written = 2 the two prices must have changed, and the five
    // fields from the volatility on must still be -7.
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(fields[i] == -7, i >= c.written) << c.name << ", field " << i;
    EXPECT_EQ(texts.EditMaxPrice.empty(), !c.maxPriceFilled) << c.name;
  }
}

// Bit for bit: every field counts, and -0 is not 0.
TEST(PricingInputsTest, SameInputsComparesEveryFieldBitForBit) {
  // The interest rate is 0 so that the change to -0.0 below alters nothing but the sign bit, which
  // == would overlook.
  const TPricingInputs base{20, 20, 0.3, 0, 0.25, 0.05, 32, 0};
  EXPECT_TRUE(SameInputs(base, base));
  const std::function<void(TPricingInputs&)> changes[] = {
      [](TPricingInputs& in) { in.StockPrice = 21; },
      [](TPricingInputs& in) { in.StrikePrice = 21; },
      [](TPricingInputs& in) { in.Volatility = 0.31; },
      [](TPricingInputs& in) { in.InterestRate = -0.0; },
      [](TPricingInputs& in) { in.MaturityTime = 0.5; },
      [](TPricingInputs& in) { in.DividendYield = 0.06; },
      [](TPricingInputs& in) { in.Periods = 33; },
      [](TPricingInputs& in) { in.Kind = 1; },
  };
  for (const auto& change : changes) {
    // A fresh copy for each change, so that a difference comes from one field alone.
    TPricingInputs other = base;
    change(other);
    // Asked both ways round, as the answer must not depend on which record comes first.
    EXPECT_FALSE(SameInputs(base, other));
    EXPECT_FALSE(SameInputs(other, base));
  }
}

// The texts whose default ReadInputs uses, as the window names them.
TEST(PricingInputsTest, UnreadableInputsAreTheTextsThatTakeTheirDefault) {
  struct Case {
    const char* name;
    void (*edit)(TInputTexts&);
    char separator;
    // In the order in which they are reported: the stock price comes before the dividend.
    std::vector<std::string> controls;
  };
  // In the comma case, 20,5 is readable and the initial maturity of 0.25 becomes the unreadable
  // text; the other initial texts contain no separator and read the same under both.
  const Case cases[] = {
      {"initial texts", [](TInputTexts&) {}, '.', {}},
      {"letters and empty",
       [](TInputTexts& t) {
         t.EditStockPrice = "abc";
         t.EditDividend = "";
       },
       '.',
       {"EditStockPrice", "EditDividend"}},
      {"comma under a full-stop locale",
       [](TInputTexts& t) { t.EditVolatility = "20,5"; },
       '.',
       {"EditVolatility"}},
      {"full stop under a comma locale",
       [](TInputTexts& t) { t.EditVolatility = "20,5"; },
       ',',
       {"EditMaturityTime"}},
      {"periods with a trailing blank",
       [](TInputTexts& t) { t.EditPeriods = "12 "; },
       '.',
       {"EditPeriods"}},
      {"hexadecimal periods read", [](TInputTexts& t) { t.EditPeriods = "$1A"; }, '.', {}},
      {"beyond the extended range",
       [](TInputTexts& t) { t.EditStrikePrice = "1e5000"; },
       '.',
       {"EditStrikePrice"}},
  };
  for (const Case& c : cases) {
    TInputTexts texts;
    c.edit(texts);
    std::vector<std::string> controls;
    for (const TUnreadableInput& u : UnreadableInputs(texts, c.separator)) {
      controls.push_back(u.Control);
      // Count is set for the periods, the one input read as a whole number, and for no other. The
      // name has to be added first, since controls.back() is what is compared.
      EXPECT_EQ(u.Count, controls.back() == "EditPeriods") << c.name;
    }
    // Comparing the whole vectors also catches a text reported twice, left out or out of order.
    EXPECT_EQ(controls, c.controls) << c.name;
  }
}

}  // namespace
}  // namespace korvel

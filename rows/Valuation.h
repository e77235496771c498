#pragma once
// One row of the command-line pricer: a request converted, valued, and its
// results laid out as named cells.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pricing/Binomial.h"
#include "pricing/Greeks.h"
#include "rows/Request.h"
#include "rows/TimeLimit.h"

namespace korvel::rows {

// What every row of a run gives: fixed for the run, so that every output row
// has the same columns.
struct TLayout {
  bool Implied = false;  // the implied volatility instead of the prices
  bool Greeks = false;
  TChoice Columns;  // the options that have columns
  // Inputs echoed, in this order.
  std::vector<TField> Echoed;

  // The names of the result columns: implied_vol, then for each option with
  // columns its price and, with Greeks, its five sensitivities. Implied
  // volatilities without Greeks show no prices.
  std::vector<std::string> ResultNames() const;
  // Their number, without forming them (once per row of a book).
  size_t ResultCount() const;
};

// The layout of a run: implied volatilities or prices, with or without
// Greeks, columns for the options Columns chooses. The inputs are echoed
// in a fixed order; option and style when the run gives them (always for an
// implied volatility).
TLayout MakeLayout(bool Implied, bool Greeks, const TChoice& Columns, bool EchoOption,
                   bool EchoStyle);

// The results of a row: the cells of TLayout::ResultNames, empty where a
// value does not apply, and the failure's message.
struct TRowResult {
  std::vector<std::optional<double>> Cells;
  std::string Error;
};

// The bounds a run sets on the work of each row.
struct TLimits {
  int32_t MaxPeriods = kDefaultMaxPeriods;
  // Watches each row's valuations (--timeout); none when null.
  TTimeLimit::TTimer* Timer = nullptr;
  double TimeoutSeconds = 0;  // the limit of Timer, for the message
};

// Values a request. A text that does not convert or is out of range, a
// valuation that fails or runs out of time, or a price that no volatility
// gives ends in Error, the other cells empty. Prefix names the source of the
// texts in messages ("--" or "").
TRowResult ValueRow(const TRequest& Request, const TLayout& Layout, TBinomial& Pricer,
                    std::string_view Prefix, const TLimits& Limits = {});

// ValueRow on inputs already read (ReadRequest, TRunInputs): the same cells
// into Cells (TLayout::ResultCount of them; all empty when the row fails)
// and the same message, which it returns (empty when the row is valued).
// Texts gives the texts the inputs were read from, which only a message
// that quotes them needs.
std::string ValueInputs(const TInputs& Inputs, const std::function<TRequest()>& Texts,
                        const TLayout& Layout, TBinomial& Pricer, std::string_view Prefix,
                        const TLimits& Limits, std::span<std::optional<double>> Cells);

// A row of ValueInputsTogether: its inputs, read (ReadRequest, TRunInputs),
// its cells (TLayout::ResultCount of them) and, once Done, its message.
struct TRowJob {
  TInputs Inputs;
  std::span<std::optional<double>> Cells;
  std::string Error;
  bool Done = false;
};

// ValueInputs for each of Rows: the same cells and messages; Texts(i) gives
// row i's texts. With prices (and Greeks) and no time limit, the rows of a
// few hundred periods at most are valued together (pricing/RowPrices.h:
// their valuations share lanes passes), the others one by one in order,
// each after Stop (when given) says to go on. Rows left when Stop said to
// end are not Done.
void ValueInputsTogether(std::span<TRowJob> Rows, const std::function<TRequest(size_t)>& Texts,
                         const TLayout& Layout, TBinomial& Pricer, std::string_view Prefix,
                         const TLimits& Limits, const std::function<bool()>& Stop = {});

// The inputs of a run read once, for its many rows, each of which gives
// only some texts of its own: a row reads only those. A run whose own texts
// do not read leaves every row to ValueRow, which names the text.
class TRunInputs {
 public:
  explicit TRunInputs(const TRequest& Run);
  // Whether the run's texts read; when not, Read always fails.
  bool Valid() const { return FValid; }
  // The run's inputs, over which a row reads its own texts.
  const TInputs& Inputs() const { return FInputs; }
  // The inputs of Request, whose texts are the run's but where they
  // differ: false when one of those does not read.
  bool Read(const TRequest& Request, TInputs& Inputs) const;

 private:
  TRequest FRun;
  TInputs FInputs;
  bool FValid = false;
};

// ValueRow for a row of Run: the same result, reading only the row's texts
// that are not the run's.
TRowResult ValueRow(const TRequest& Request, const TRunInputs& Run, const TLayout& Layout,
                    TBinomial& Pricer, std::string_view Prefix, const TLimits& Limits = {});

}  // namespace korvel::rows

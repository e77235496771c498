// Cells echoed into the output: valid UTF-8, no NUL, at most 256 characters;
// numbers as JSON numbers; messages that show the start of a long cell.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Batch.h"
#include "cli/Echo.h"
#include "tests/cli/CliTestSupport.h"

namespace korvel::cli {
namespace {

using testing_support::Cells;
using testing_support::Lines;

const std::string kFffd = "\xEF\xBF\xBD";
const std::string kEllipsis = "\xE2\x80\xA6";

TEST(Echo, CleanText) {
  const std::string a255(255, 'a');
  struct TCase {
    std::string text, clean;
  } cases[] = {
      {"20.5", "20.5"},
      {std::string("2\0"
                   "5",
                   3),
       "2" + kFffd + "5"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88"},
      // A stray byte, a lone continuation, an overlong form, a surrogate,
      // a sequence cut short, beyond U+10FFFF: one replacement a byte.
      {"\xFF"
       "1",
       kFffd + "1"},
      {"\x80", kFffd},
      {"\xC0\xAF", kFffd + kFffd},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"\xE2\x82", kFffd + kFffd},
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      // 256 characters stay; more end in "…" as the 256th.
      {std::string(256, 'a'), std::string(256, 'a')},
      {std::string(257, 'a'), a255 + kEllipsis},
      {std::string(1 << 20, 'b'), std::string(255, 'b') + kEllipsis},
      {a255 + "\xC3\xA9", a255 + "\xC3\xA9"},
      {a255 + "\xC3\xA9\xC3\xA9", a255 + kEllipsis},
  };
  for (const TCase& c : cases) EXPECT_EQ(EchoedCell(c.text), c.clean) << c.text.substr(0, 20);
}

// A hostile book: its cells come back short and clean in CSV as in JSON,
// and the error names the column and the start of the cell.
TEST(Echo, HostileCellsInABook) {
  const std::string huge(300000, '7');
  const std::string book =
      "strike,approx\n" + huge + ",ud\n" + std::string("19,u\0d\n", 7) + "19,\xFF\xFE\n19,ud\n";
  for (const TFormat format : {TFormat::Csv, TFormat::Json}) {
    TBatchOptions options;
    options.Format = format;
    std::istringstream in(book);
    std::ostringstream out, err;
    EXPECT_EQ(RunBatch(in, out, err, options), 1);
    const auto lines = Lines(out.str());
    const size_t first = format == TFormat::Csv ? 1 : 0;
    ASSERT_EQ(lines.size(), first + 4);
    for (const std::string& line : lines) {
      EXPECT_LT(line.size(), 1500u);
      EXPECT_EQ(CleanText(line, SIZE_MAX), line);  // valid UTF-8
      EXPECT_EQ(line.find('\0'), std::string::npos);
    }
    if (format == TFormat::Csv) {
      EXPECT_EQ(Cells(lines[1])[1], std::string(255, '7') + kEllipsis);
      EXPECT_EQ(Cells(lines[2])[8], "u" + kFffd + "d");
      EXPECT_EQ(Cells(lines[3])[8], kFffd + kFffd);
      EXPECT_EQ(Cells(lines[4]).back(), "");
    } else {
      for (const std::string& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    }
  }
  // The number that does not fit a double: named, its start shown.
  std::istringstream in("strike\n1" + std::string(400, '0') + "\n");
  std::ostringstream out, err;
  RunBatch(in, out, err, {});
  EXPECT_EQ(err.str(), "korvel-price: 1 of 1 rows failed; the first, row 1: strike: '1" +
                           std::string(39, '0') + kEllipsis +
                           "' is out of range: it takes a finite number above 0\n");
}

// JSON rows carry the numeric inputs as numbers, in the text given where
// JSON takes it; an implied volatility's row has no volatility input.
TEST(Echo, JsonNumbers) {
  struct TCase {
    TField field;
    std::string text, json;
  } cases[] = {
      {TField::Spot, "20", "20"},       {TField::Spot, "1.5e2", "1.5e2"},
      {TField::Spot, "-0.25", "-0.25"}, {TField::Spot, ".5", "0.5"},
      {TField::Spot, "05", "5"},        {TField::Spot, "1e400", "\"1e400\""},
      {TField::Spot, "abc", "\"abc\""}, {TField::Periods, "32", "32"},
      {TField::Days, "1", "1"},         {TField::Implied, "", "null"},
      {TField::Approx, "ud", "\"ud\""}, {TField::Option, "", "\"\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(EchoedJson(c.field, c.text), c.json) << c.text;

  TBatchOptions options;
  options.Format = TFormat::Json;
  std::istringstream in("implied,option,style\n1.2,call,european\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch(in, out, err, options), 0) << err.str();
  const auto row = nlohmann::json::parse(out.str());
  EXPECT_FALSE(row.contains("vol"));
  EXPECT_EQ(row["implied"], 1.2);
  EXPECT_EQ(row["periods"], 32);
  EXPECT_EQ(row["option"], "call");
}

}  // namespace
}  // namespace korvel::cli

// Whole books against the bytes the batch wrote for them before its row
// valuation was made faster: mixed period counts and approximations, rows
// that fail at every position of a block, Greeks, rows choosing their own
// option, implied volatilities, CSV and JSON, on 1, 2 and 7 threads. The
// expected files were written by korvel-price from the books beside them
// (tests/cli/books/); the JSON one since its numeric inputs are echoed as
// numbers, every result unchanged.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/Batch.h"

namespace korvel::cli {
namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(std::string(KORVEL_BOOKS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TBookCase {
  const char* Book;
  bool Greeks;
  TFormat Format;
  const char* Expected;
};

constexpr TBookCase kBooks[] = {
    {"mixed.csv", false, TFormat::Csv, "mixed.prices.csv"},
    {"mixed.csv", true, TFormat::Csv, "mixed.greeks.csv"},
    {"mixed.csv", true, TFormat::Json, "mixed.greeks.json"},
    {"choices.csv", false, TFormat::Csv, "choices.prices.csv"},
    {"choices.csv", true, TFormat::Csv, "choices.greeks.csv"},
    {"implied.csv", false, TFormat::Csv, "implied.vols.csv"},
    {"implied.csv", true, TFormat::Csv, "implied.greeks.csv"},
};

TEST(Books, SameBytesAsBefore) {
  for (const TBookCase& c : kBooks) {
    const std::string book = ReadFile(c.Book), expected = ReadFile(c.Expected);
    ASSERT_FALSE(book.empty()) << c.Book;
    ASSERT_FALSE(expected.empty()) << c.Expected;
    for (const unsigned threads : {1u, 2u, 7u}) {
      TBatchOptions options;
      options.Greeks = c.Greeks;
      options.Format = c.Format;
      options.Threads = threads;
      std::istringstream in(book);
      std::ostringstream out, err;
      // Every book holds rows that fail.
      EXPECT_EQ(RunBatch(in, out, err, options), 1) << c.Expected << ", " << threads;
      EXPECT_EQ(out.str(), expected) << c.Expected << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace korvel::cli

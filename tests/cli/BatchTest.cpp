// The batch mode: rows in, rows out in order, failures in their own rows,
// the same bytes on any number of threads; the CSV reader and the progress
// line.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/Batch.h"
#include "cli/CsvReader.h"
#include "cli/Progress.h"
#include "tests/cli/CliTestSupport.h"

namespace korvel::cli {
namespace {

using testing_support::Cells;
using testing_support::Lines;
using testing_support::RunCli;

struct TBatchRun {
  int Status;
  std::string Out, Err;
};

TBatchRun Batch(const std::string& input, TBatchOptions options = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunBatch(in, out, err, options);
  return {status, out.str(), err.str()};
}

const char* const kMixedBook =
    "spot,strike,vol,periods,approx\n"
    "20,18,25,50,ud\n"
    "20,22,abc,50,ud\n"
    "20,,,0,half\n"
    "21,20,30,100,\n"
    "1e400,20,30,10,ud\n";

TEST(Batch, GoodAndBadRowsInOrder) {
  const TBatchRun run = Batch(kMixedBook);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "korvel-price: 3 of 5 rows failed; the first, row 2: vol: 'abc' is not a valid "
            "floating point value\n");
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "spot,strike,maturity,days,rate,vol,dividend,periods,approx,european_call,european_"
            "put,american_call,american_put,error");
  // Missing columns and empty cells take the command line's values (here
  // the defaults); the inputs are echoed as given.
  EXPECT_EQ(lines[1].substr(0, 30), "20,18,0.25,0,5,25,5,50,ud,2.23");
  EXPECT_EQ(lines[2],
            "20,22,0.25,0,5,abc,5,50,ud,,,,,vol: 'abc' is not a valid floating point value");
  EXPECT_EQ(lines[3],
            "20,20,0.25,0,5,30,5,0,half,,,,,periods: '0' is out of range: it takes a count from 1 "
            "to 100000");
  EXPECT_EQ(lines[4].substr(0, 27), "21,20,0.25,0,5,30,5,100,ud,");
  EXPECT_EQ(Cells(lines[4]).back(), "");
  EXPECT_EQ(lines[5],
            "1e400,20,0.25,0,5,30,5,10,ud,,,,,spot: '1e400' is out of range: it takes a finite "
            "number above 0");
}

TEST(Batch, CommandLineValuesForMissingCells) {
  TBatchOptions options;
  options.CommandLine[TField::Maturity] = "90";
  options.CommandLine[TField::Days] = "1";
  options.CommandLine[TField::Periods] = "40";
  const TBatchRun run = Batch("strike,days\n19,\n19,0\n", options);
  EXPECT_EQ(run.Status, 0);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 23), "20,19,90,1,5,30,5,40,ud");
  EXPECT_EQ(lines[2].substr(0, 23), "20,19,90,0,5,30,5,40,ud");
  // 90 days and 90 years are different options.
  EXPECT_NE(Cells(lines[1])[9], Cells(lines[2])[9]);
}

TEST(Batch, SameBytesOnAnyNumberOfThreads) {
  std::string book = "strike,vol,periods,approx\n";
  for (int i = 0; i < 300; ++i) {
    book += std::to_string(10 + i % 20) + "," + (i % 37 == 5 ? "x" : std::to_string(5 + i % 50)) +
            "," + std::to_string(i % 7 == 0 ? 0 : 20 + i % 90) + "," + (i % 2 ? "ud" : "half") +
            "\n";
  }
  TBatchOptions options;
  options.Greeks = true;
  options.Threads = 1;
  const TBatchRun one = Batch(book, options);
  EXPECT_EQ(one.Status, 1);
  EXPECT_EQ(Lines(one.Out).size(), 301u);
  for (const unsigned threads : {2u, 3u}) {
    options.Threads = threads;
    EXPECT_EQ(Batch(book, options).Out, one.Out) << threads << " threads";
  }
}

TEST(Batch, JsonLines) {
  TBatchOptions options;
  options.Format = TFormat::Json;
  const TBatchRun run = Batch(kMixedBook, options);
  const TBatchRun csv = Batch(kMixedBook);
  EXPECT_EQ(run.Status, 1);
  const auto lines = Lines(run.Out), csvLines = Lines(csv.Out);
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto row = nlohmann::json::parse(lines[i]);
    const auto cells = Cells(csvLines[i + 1]);
    // Numbers as numbers, in the text given; one beyond the doubles as text.
    const auto& spot = row["spot"];
    EXPECT_EQ(spot.is_string() ? spot.get<std::string>() : spot.dump(), cells[0]);
    EXPECT_EQ(spot.is_number(), i != 4) << lines[i];
    EXPECT_TRUE(row["approx"].is_string() || row["approx"].is_null());
    if (cells[9].empty()) {
      EXPECT_TRUE(row["european_call"].is_null());
      EXPECT_TRUE(row["error"].is_string());
    } else {
      // The same double, and the same shortest text.
      EXPECT_EQ(row["american_put"].get<double>(), std::stod(cells[12]));
      EXPECT_NE(lines[i].find("\"american_put\":" + cells[12] + ","), std::string::npos);
      EXPECT_TRUE(row["error"].is_null());
    }
  }
}

TEST(Batch, ImpliedVolatilities) {
  const TBatchRun run = Batch(
      "option,style,implied,strike\n"
      "put,american,2.6,18\n"
      "call,european,1.2,\n"
      "put,american,0.01,22\n"
      "put,,1,20\n");
  EXPECT_EQ(run.Status, 1);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "spot,strike,maturity,days,rate,vol,dividend,periods,approx,implied,option,style,"
            "implied_vol,error");
  EXPECT_NE(Cells(lines[1])[12], "");
  EXPECT_NE(Cells(lines[2])[12], "");
  EXPECT_EQ(Cells(lines[3])[12], "");
  EXPECT_NE(lines[3].find("No volatility"), std::string::npos);
  EXPECT_NE(lines[4].find("style: needed for an implied volatility"), std::string::npos);
}

TEST(Batch, UnusableHeadersAreUsageErrors) {
  struct TCase {
    const char* book;
    const char* message;
  } cases[] = {
      {"spot,strik\n20,20\n", "korvel-price: unknown column 'strik' in the batch header\n"},
      {"spot,vol,spot\n", "korvel-price: column 'spot' appears twice in the batch header\n"},
      // Control bytes, as in a binary file given by mistake, are shown, not sent to the
      // terminal.
      {"spot,\x1b[2J\x7f\tx\n",
       "korvel-price: unknown column '\\x1b[2J\\x7f\\x09x' in the batch header\n"},
      // So are bytes that are not UTF-8; characters that are stay as they are.
      {"spot,\xff\xfe\xc3\xb6\xe2\x82\n",
       "korvel-price: unknown column '\\xff\\xfe\xc3\xb6\\xe2\\x82' in the batch header\n"},
      {"implied\n1\n",
       "korvel-price: an implied volatility needs --option and --style, or option and style "
       "columns\n"},
  };
  for (const TCase& c : cases) {
    const TBatchRun run = Batch(c.book);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.message);
    EXPECT_EQ(run.Out, "");
  }
}

TEST(Batch, RowsThatCannotBeRead) {
  const TBatchRun run = Batch("\xEF\xBB\xBFstrike,vol\r\n18,25,7\r\n\r\n\"19\",\"2\"\"5\"\n19\n");
  EXPECT_EQ(run.Status, 1);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find("the row has 3 cells, the header 2"), std::string::npos);
  // Quoted cells are echoed as their text, quoted again where needed.
  EXPECT_NE(lines[2].find(",\"2\"\"5\","), std::string::npos);
  EXPECT_NE(lines[2].find("'2\"\"5' is not a valid floating point value"), std::string::npos);
  EXPECT_NE(lines[3].find("the row has 1 cells, the header 2"), std::string::npos);
  EXPECT_NE(Batch("vol\n2\x01"
                  "5\n")
                .Out.find("'2\\x015' is not a valid floating point value"),
            std::string::npos);
}

// A stream that gives its text, then fails as the library's file streams do
// on a read error, or (Stop) raises a signal's flag and ends as a read
// interrupted by it does: both in the middle of a row.
class TFailingInput : public std::streambuf {
 public:
  TFailingInput(std::string text, std::atomic<int>* stop) : FText(std::move(text)), FStop(stop) {
    setg(FText.data(), FText.data(), FText.data() + FText.size());
  }

 protected:
  int_type underflow() override {
    if (!FStop) throw std::ios_base::failure("error reading the file");
    *FStop = SIGTERM;
    return traits_type::eof();
  }

 private:
  std::string FText;
  std::atomic<int>* FStop;
};

// What was priced before the book's end is written whole; the status says
// why it ended.
TEST(Batch, ReadErrorsAndSignalsEndTheBookOnAWholeRow) {
  std::string book = "strike,periods\n";
  for (int i = 0; i < 300; ++i) book += std::to_string(15 + i % 10) + ",8\n";
  book += "19,1";  // cut by the failure
  for (const bool signal : {false, true}) {
    for (const unsigned threads : {1u, 3u}) {
      std::atomic<int> stop{0};
      TFailingInput buffer(book, signal ? &stop : nullptr);
      std::istream in(&buffer);
      std::ostringstream out, err;
      TBatchOptions options;
      options.Threads = threads;
      options.Stop = &stop;
      options.SourceName = "the batch file 'book.csv'";
      const int status = RunBatch(in, out, err, options);
      const auto lines = Lines(out.str());
      EXPECT_EQ(out.str().back(), '\n');
      if (signal) {
        // Stopped: no row after the signal, the rows valued before it.
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_EQ(err.str(), "korvel-price: interrupted after " + std::to_string(lines.size() - 1) +
                                 " rows\n");
        EXPECT_LE(lines.size(), 301u);
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.str(),
                  "korvel-price: cannot read the batch file 'book.csv': error reading the file: "
                  "iostream error\n");
        EXPECT_EQ(lines.size(), 301u) << threads;
        EXPECT_EQ(Cells(lines.back())[1], "24");
      }
      for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Cells(lines[i]).back(), "") << lines[i];
    }
  }
  // A stream that fails at once: nothing written.
  TFailingInput broken("", nullptr);
  std::istream in(&broken);
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch(in, out, err, {}), 1);
  EXPECT_EQ(out.str(), "");
}

// Rows that would be all defaults are mistakes; blank lines and a file with
// only a byte order mark are nothing.
TEST(Batch, EmptyRowsBlankLinesAndTheDefaultsTaken) {
  struct TCase {
    const char* book;
    int status;
    size_t lines;
    const char* err;
  } cases[] = {
      {"strike,vol\n,\n18,\n", 1, 3,
       "korvel-price: columns not in the book take the defaults: spot=20, maturity=0.25, "
       "days=0, rate=5, dividend=5, periods=32, approx=ud\n"
       "korvel-price: 1 of 2 rows failed; the first, row 1: the row is empty\n"},
      {"spot,strike,maturity,days,rate,vol,dividend,periods,approx\n"
       ",,,,,,,,\n  \n\t\n20,18,1,0,5,30,5,32,ud\n \t \n",
       1, 3, "korvel-price: 1 of 2 rows failed; the first, row 1: the row is empty\n"},
      {"\xEF\xBB\xBF", 0, 1, ""},
      {"\xEF\xBB\xBF\r\n", 0, 1, ""},
      {"", 0, 1, ""},
  };
  for (const TCase& c : cases) {
    TBatchOptions options;
    options.NoteDefaults = true;
    const TBatchRun run = Batch(c.book, options);
    EXPECT_EQ(run.Status, c.status) << c.book;
    EXPECT_EQ(Lines(run.Out).size(), c.lines) << c.book;
    EXPECT_EQ(run.Err, c.err) << c.book;
  }
  // What the command line gives, and a volatility that is to be found,
  // are no defaults.
  TBatchOptions options;
  options.NoteDefaults = true;
  options.Given[size_t(TField::Spot)] = true;
  options.CommandLine[TField::Option] = "call";
  options.Given[size_t(TField::Option)] = true;
  EXPECT_EQ(Batch("strike,maturity,days,rate,dividend,periods,implied,style\n"
                  "20,1,0,5,5,32,1,european\n",
                  options)
                .Err,
            "korvel-price: columns not in the book take the defaults: approx=ud\n");
  // A part of a split book: its failures are named by part and row.
  TBatchOptions part;
  part.Part = 3;
  EXPECT_EQ(Batch("strike\n18\n\"\"\n", part).Err,
            "korvel-price: 1 of 2 rows failed; the first, part 3, row 2: the row is empty\n");
}

TEST(Batch, HeaderOnlyFromTheFirstPart) {
  TBatchOptions options;
  options.Header = false;
  EXPECT_EQ(Batch("strike\n", options).Out, "");
  EXPECT_EQ(Lines(Batch("strike\n").Out).size(), 1u);
  EXPECT_EQ(Batch("", options).Status, 0);
}

TEST(CsvReader, Records) {
  struct TCase {
    std::string text;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a,b\r\n\r\n\nc,\r\n", {{"a", "b"}, {"c", ""}}},
      {"\"x,y\",\"line\nbreak\",\"q\"\"q\"\n", {{"x,y", "line\nbreak", "q\"q"}}},
      {"\"\",a\"b\n", {{"", "a\"b"}}},
      {",\n", {{"", ""}}},
      // Spaces and tabs alone are a blank line; with a comma or in quotes,
      // cells.
      {" \t\na\n \r\n\" \"\n \t,\n", {{"a"}, {" "}, {" \t", ""}}},
  };
  for (const TCase& c : cases) {
    std::istringstream in(c.text);
    TCsvReader reader(in);
    std::vector<std::vector<std::string>> records;
    for (std::vector<std::string> fields; reader.Next(fields);) records.push_back(fields);
    EXPECT_EQ(records, c.records) << c.text;
  }
  std::istringstream open("a,\"b\nc");
  TCsvReader reader(open);
  std::vector<std::string> fields;
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_TRUE(reader.Unclosed());
}

TEST(CsvReader, LongRecordsAreCut) {
  std::istringstream in(std::string(TCsvReader::kMaxRecord + 10, ',') + "\nnext\n");
  TCsvReader reader(in);
  std::vector<std::string> fields;
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_TRUE(reader.Oversized());
  EXPECT_LE(fields.size(), TCsvReader::kMaxRecord + 1);
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, std::vector<std::string>{"next"});
}

TEST(Progress, ShownAfterASecondAndErased) {
  double now = 0;
  std::ostringstream err;
  TProgress progress(err, true, [&] { return now; });
  progress.Update(10, 1000);
  EXPECT_EQ(err.str(), "");
  now = 2;
  progress.Update(100, 1000);
  EXPECT_EQ(err.str(), "\r100 of 1000 rows, 0:18 left");
  now = 2.1;
  progress.Update(150, std::nullopt);  // too soon: unchanged
  now = 3;
  progress.Update(150, std::nullopt);
  const std::string first = "\r100 of 1000 rows, 0:18 left";
  // The shorter line blanks out the rest of the longer one.
  const std::string second = "\r150 rows" + std::string(19, ' ');
  EXPECT_EQ(err.str(), first + second);
  progress.Finish();
  EXPECT_EQ(err.str(), first + second + "\r" + std::string(8, ' ') + "\r");
  EXPECT_EQ(TProgress::Line(1, 7201, 1), "1 of 7201 rows, 2:00:00 left");

  std::ostringstream quiet;
  TProgress off(quiet, false, [&] { return now += 5; });
  off.Update(1, 2);
  EXPECT_EQ(quiet.str(), "");
}

// The total of the progress line: the rows after the header, counted as the
// batch reads them (empty lines are none, a quoted line break is inside a
// row); none for a file that cannot be read.
TEST(Progress, RowsCountedOnTheSide) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("korvel-count-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(path, std::ios::binary) << "strike,vol\r\n18,25\r\n\r\n\"19\",\"2\n5\"\n20,30";
  const auto totalOf = [](const std::string& file, int waits) {
    TRowCounter counter(file);
    for (int i = 0; i < waits && !counter.Total(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return counter.Total();
  };
  EXPECT_EQ(totalOf(path.string(), 500), std::optional<uint64_t>(3));
  std::filesystem::remove(path);
  EXPECT_EQ(totalOf(path.string(), 20), std::nullopt);
}

}  // namespace
}  // namespace korvel::cli

#pragma once
// Helpers of the command-line pricer's tests.

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Program.h"
#include "platform/Float.h"
#include "rows/Request.h"

namespace korvel::cli {
using namespace korvel::rows;
}  // namespace korvel::cli

namespace korvel::cli::testing_support {

using korvel::fp::SameBits;

// A request from "name=text" pairs over the window's defaults.
inline TRequest RequestOf(const std::vector<std::pair<TField, std::string>>& texts) {
  TRequest r = TRequest::Defaults();
  for (const auto& [field, text] : texts) r[field] = text;
  return r;
}

struct TRun {
  int Status = 0;
  std::string Out, Err;
};

// The whole program in the process, with Input as standard input.
inline TRun RunCli(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "korvel-price");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  TConsole console{in, out, err, false};
  TRun run;
  run.Status = RunProgram(static_cast<int>(argv.size()), argv.data(), console);
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

// The lines of a text, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cells of a CSV line without quotes.
inline std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells(1);
  for (const char c : line) {
    if (c == ',')
      cells.emplace_back();
    else
      cells.back() += c;
  }
  return cells;
}

}  // namespace korvel::cli::testing_support

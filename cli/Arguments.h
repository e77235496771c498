#pragma once
// The command line of korvel-price, read with CLI11. Nothing here ends the
// process: help, version and usage errors come back as an exit status.

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "rows/Request.h"

namespace korvel::cli {

struct TSettings {
  TRequest Request = TRequest::Defaults();
  std::array<bool, kFieldCount> Given{};  // set on the command line
  bool Greeks = false;
  bool Quiet = false;
  TFormat Format = TFormat::Table;
  std::optional<std::string> Batch;  // a file, or "-" for standard input
  unsigned Threads = 1;
  unsigned Part = 1;
  bool PartGiven = false;  // --part: messages name the part
  int32_t MaxPeriods = kDefaultMaxPeriods;
  double TimeoutSeconds = 0;  // 0: no limit
};

// The option of Known nearest to a misspelt Name ("--sopt" gives "--spot"),
// or "" when none is near enough to be meant.
std::string NearestOption(const std::string& Name, const std::vector<std::string>& Known);

struct TArguments {
  // Present when the program is to run; otherwise the exit status (0 after
  // --help or --version, 2 after a usage error, reported on Err).
  std::optional<TSettings> Settings;
  int Status = 0;
};

TArguments ParseArguments(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err);

}  // namespace korvel::cli

#pragma once
// The whole program behind main: arguments in, exit status out, all input
// and output through the streams given.

#include <istream>
#include <ostream>

namespace korvel::cli {

struct TConsole {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;  // a progress line may be shown
};

int RunProgram(int Argc, const char* const* Argv, TConsole& Console);

}  // namespace korvel::cli

// korvel-price: the command-line pricer. Everything is in korvel_cli.

#include <unistd.h>

#include <iostream>

#include "cli/FdInput.h"
#include "cli/FdOutput.h"
#include "cli/Interrupt.h"
#include "cli/Program.h"

int main(int argc, char** argv) {
  // Buffered standard streams: a batch reads and writes millions of rows.
  // Standard output through its descriptor, so that every failed write is
  // known with its reason.
  std::ios::sync_with_stdio(false);
  // Standard input likewise, so that a read that fails is reported, not
  // thrown, and a signal ends a book's reading at once.
  korvel::cli::TFdInput input(STDIN_FILENO, &korvel::cli::TInterruptWatch::Signal());
  std::istream in(&input);
  korvel::cli::TFdOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  korvel::cli::TConsole console{in, out, std::cerr, isatty(STDERR_FILENO) != 0};
  return korvel::cli::RunProgram(argc, argv, console);
}

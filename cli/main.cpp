// korvel-price: the command-line pricer. Everything is in korvel_cli.

#include <unistd.h>

#include <iostream>

#include "cli/Program.h"

int main(int argc, char** argv) {
  // Buffered standard streams: a batch reads and writes millions of rows.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  korvel::cli::TConsole console{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) != 0};
  return korvel::cli::RunProgram(argc, argv, console);
}

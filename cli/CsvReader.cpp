#include "cli/CsvReader.h"

namespace korvel::cli {

bool TCsvReader::Next(std::vector<std::string>& Fields) {
  using traits = std::char_traits<char>;
  constexpr auto kEnd = traits::eof();
  for (;;) {
    Fields.assign(1, std::string());
    FOversized = false;
    FUnclosed = false;
    size_t size = 0;
    bool quoted = false;  // inside a quoted part of a field
    bool any = false;     // the record has a character other than the line break
    bool blank = true;    // and all of them are spaces or tabs
    int c = FIn.sbumpc();
    if (c == kEnd) return false;
    for (; c != kEnd; c = FIn.sbumpc()) {
      // Past the limit only the end of the line is looked for.
      if (++size > kMaxRecord) {
        FOversized = true;
        if (c == '\n') break;
        continue;
      }
      if (quoted) {
        if (c == '"') {
          if (FIn.sgetc() == '"') {
            FIn.sbumpc();
          } else {
            quoted = false;
            continue;
          }
        }
      } else if (c == '"' && Fields.back().empty()) {
        quoted = true;
        any = true;
        blank = false;
        continue;
      } else if (c == ',') {
        any = true;
        blank = false;
        Fields.emplace_back();
        continue;
      } else if (c == '\n') {
        break;
      } else if (c == '\r' && FIn.sgetc() == '\n') {
        continue;
      }
      any = true;
      blank = blank && (c == ' ' || c == '\t');
      Fields.back() += static_cast<char>(c);
    }
    FUnclosed = quoted && !FOversized;
    if ((any && !blank) || FOversized) return true;
    if (c == kEnd) return false;
  }
}

}  // namespace korvel::cli

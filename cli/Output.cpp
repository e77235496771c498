#include "cli/Output.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "cli/Echo.h"
#include "platform/Convert.h"

namespace korvel::cli {

namespace {

std::string Json(std::string_view text) {
  // Bytes that are not UTF-8 cannot be written in JSON: they become U+FFFD.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Text(double value) {
  return FloatToText(value, '.');
}

}  // namespace

std::string CsvCell(std::string_view Text) {
  if (Text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(Text);
  std::string cell = "\"";
  for (const char c : Text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + '"';
}

std::string CsvHeader(const TLayout& Layout) {
  std::string line;
  for (const TField f : Layout.Echoed) line += std::string(NameOf(f)) + ',';
  for (const std::string& name : Layout.ResultNames()) line += name + ',';
  return line + "error\n";
}

// Appended in place, numbers straight from to_chars: a book writes every
// row through here.
std::string CsvRow(const TLayout& Layout, const TRequest& Request, const TRowResult& Row) {
  std::string line;
  line.reserve(32 * (Layout.Echoed.size() + Row.Cells.size()) + Row.Error.size());
  for (const TField f : Layout.Echoed) {
    line += CsvCell(EchoedCell(Request[f]));
    line += ',';
  }
  for (const auto& cell : Row.Cells) {
    if (cell) {
      char text[32];
      line.append(text, std::to_chars(text, text + sizeof text, *cell).ptr);
    }
    line += ',';
  }
  line += CsvCell(CleanText(Row.Error, SIZE_MAX));
  line += '\n';
  return line;
}

// nlohmann writes the keys and strings; the numbers go in as the shortest
// texts, which its own number output does not always give.
std::string JsonRow(const TLayout& Layout, const TRequest& Request, const TRowResult& Row) {
  std::string line = "{";
  const auto member = [&](std::string_view key, const std::string& value) {
    if (line.size() > 1) line += ',';
    line += Json(key) + ':' + value;
  };
  // An implied volatility's row has no volatility as input.
  for (const TField f : Layout.Echoed)
    if (!(Layout.Implied && f == TField::Vol)) member(NameOf(f), EchoedJson(f, Request[f]));
  const auto names = Layout.ResultNames();
  for (size_t i = 0; i < names.size(); ++i)
    member(names[i], Row.Cells[i] ? ShortestText(*Row.Cells[i]) : "null");
  member("error", Row.Error.empty() ? "null" : Json(Row.Error));
  return line + "}\n";
}

std::string Table(const TLayout& Layout, const TRowResult& Row) {
  std::vector<std::vector<std::string>> lines;
  size_t cell = 0;
  if (Layout.Implied) {
    lines.push_back({"Implied volatility", Row.Cells[0] ? Text(*Row.Cells[0]) + " %" : ""});
    cell = 1;
  }
  if (cell < Row.Cells.size()) {
    const size_t per = Layout.Greeks ? 6 : 1;
    if (Layout.Greeks) {
      if (!lines.empty()) lines.push_back({});
      lines.push_back({""});
      lines.back().push_back("price");
      for (const TGreekField& greek : kGreekFields) lines.back().emplace_back(greek.Name);
    }
    for (size_t i = 0; i < 4; ++i) {
      if (!Layout.Columns.Includes(i)) continue;
      std::vector<std::string> line = {std::string(kOptionTitles[i])};
      for (size_t k = 0; k < per; ++k, ++cell)
        line.push_back(Row.Cells[cell] ? Text(*Row.Cells[cell]) : "");
      // An implied volatility's table shows its own option only.
      if (!Layout.Implied || Row.Cells[cell - per]) lines.push_back(std::move(line));
    }
  }
  // Titles left-aligned, numbers right-aligned under their headings.
  std::vector<size_t> widths;
  for (const auto& line : lines) {
    widths.resize(std::max(widths.size(), line.size()), 0);
    for (size_t k = 0; k < line.size(); ++k) widths[k] = std::max(widths[k], line[k].size());
  }
  std::string text;
  for (const auto& line : lines) {
    std::string out;
    for (size_t k = 0; k < line.size(); ++k) {
      if (k == 0)
        out += line[k] + std::string(widths[0] - line[k].size(), ' ');
      else
        out += "  " + std::string(widths[k] - line[k].size(), ' ') + line[k];
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    text += out + '\n';
  }
  return text;
}

}  // namespace korvel::cli

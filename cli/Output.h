#pragma once
// The three output formats: an aligned table for a person, and CSV or JSON
// lines for scripts, whose numbers are the shortest texts that read back to
// the same doubles.

#include <string>
#include <string_view>

#include "rows/Request.h"
#include "rows/Valuation.h"

namespace korvel::cli {

// The rows' requests, layouts and results are the command line's own words.
using namespace korvel::rows;

enum class TFormat { Table, Csv, Json };

// A CSV cell, quoted when it holds a comma, a quote or a line break.
std::string CsvCell(std::string_view Text);

// The CSV header: the echoed inputs, the results and error; with a newline.
std::string CsvHeader(const TLayout& Layout);
// One row of CSV or one JSON object, with a newline; the inputs echoed from
// Request as given.
std::string CsvRow(const TLayout& Layout, const TRequest& Request, const TRowResult& Row);
std::string JsonRow(const TLayout& Layout, const TRequest& Request, const TRowResult& Row);

// A single valuation for a person: the results in aligned columns, in the
// window's 15-digit number format.
std::string Table(const TLayout& Layout, const TRowResult& Row);

}  // namespace korvel::cli

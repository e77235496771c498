// korvel._korvel: the rows of a numpy call valued by the same row valuation
// as korvel-price. The pure-Python layer (korvel/__init__.py) turns the
// arguments into columns; here every row is valued as the request
// korvel-price would read for it, on the worker pool with the GIL released.
// A row's numbers are read from their texts without forming the request:
// only a row that fails needs its texts, for the message.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Convert.h"
#include "platform/WorkControl.h"
#include "platform/WorkerPool.h"
#include "rows/Request.h"
#include "rows/Valuation.h"

namespace py = pybind11;

namespace korvel::python {

namespace {

using rows::kFieldCount;
using rows::TField;
using rows::TInput;
using rows::TRequest;

// Rows a worker takes at a time: at most kChunkRows, large enough that the
// counter is not contended, and at least kChunksPerThread chunks a thread,
// so that a short call of long rows (many periods) still ends on all the
// threads at about the same time.
constexpr size_t kChunkRows = 32;
constexpr size_t kChunksPerThread = 16;
// How often the waiting caller looks for Ctrl+C.
constexpr auto kSignalSlice = std::chrono::milliseconds(50);

// One input of every row: not given (the run's value), numbers, or texts
// by their code in Texts (-1: an empty cell, the run's value). The data is
// a numpy array broadcast to the call's shape, read through its strides.
struct TColumn {
  enum class TKind { Default, Numbers, Texts } Kind = TKind::Default;
  const char* Data = nullptr;
  std::vector<py::ssize_t> Strides;
  std::vector<std::string> Texts;
  // Each text read once for the column's field; none for one that does
  // not read (its rows are valued from their texts, which says why).
  std::vector<std::optional<TInput>> Read;
};

// Each worker's cancel and progress on a cache line of its own: the pricer
// polls the cancel every lattice row and adds to the progress every
// valuation, which on one shared line would stall the other threads.
struct alignas(64) TWorkerControl {
  TWorkControl Control;
};

// The text korvel-price reads for a number: the shortest text that reads
// back to the same double, as Python and pandas write it. Reading that text
// is what makes a number here give the bits the same number in a CSV book
// gives there (a percentage times 0.01 at extended precision, days divided
// by 250, both from the text's extended value).
std::string NumberText(double value) {
  return ShortestText(value);
}

// That text in a buffer of the caller's, for reading it without a string.
std::string_view NumberText(double value, std::array<char, 32>& buffer) {
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return {buffer.data(), static_cast<size_t>(end - buffer.data())};
}

TRequest RequestFrom(const py::sequence& texts) {
  if (texts.size() != kFieldCount) throw py::value_error("one text for each input is needed");
  TRequest request;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const py::object text = texts[i];
    if (text.is_none()) continue;
    if (py::isinstance<py::str>(text))
      request.Texts[i] = text.cast<std::string>();
    else
      request.Texts[i] = NumberText(text.cast<double>());
  }
  return request;
}

TColumn ColumnFrom(const py::object& described, const std::vector<py::ssize_t>& shape,
                   TField field) {
  TColumn column;
  if (described.is_none()) return column;
  const auto parts = described.cast<py::tuple>();
  const auto kind = parts[0].cast<std::string>();
  const auto array = parts[1].cast<py::array>();
  if (array.ndim() != static_cast<py::ssize_t>(shape.size()))
    throw py::value_error("a column does not have the call's shape");
  for (size_t d = 0; d < shape.size(); ++d)
    if (array.shape(static_cast<py::ssize_t>(d)) != shape[d])
      throw py::value_error("a column does not have the call's shape");
  if (kind == "numbers") {
    if (!array.dtype().is(py::dtype::of<double>()))
      throw py::type_error("a number column must be float64");
    column.Kind = TColumn::TKind::Numbers;
  } else if (kind == "texts") {
    if (!array.dtype().is(py::dtype::of<int32_t>()))
      throw py::type_error("a text column's codes must be int32");
    column.Kind = TColumn::TKind::Texts;
    for (const py::handle text : parts[2].cast<py::sequence>())
      column.Texts.push_back(text.cast<std::string>());
  } else {
    throw py::value_error("unknown column kind");
  }
  for (const std::string& text : column.Texts) {
    TInput input;
    column.Read.push_back(rows::TryReadInput(field, text, input) ? std::optional(input)
                                                                 : std::nullopt);
  }
  column.Data = static_cast<const char*>(array.data());
  column.Strides.assign(array.strides(), array.strides() + array.ndim());
  return column;
}

// Checks the run's own texts as korvel-price checks its command line:
// ValueError with the message, naming the input.
void CheckDefaults(const py::sequence& texts, int32_t maxPeriods) {
  const TRequest request = RequestFrom(texts);
  try {
    rows::CheckTexts(request, "");
    rows::ConvertInRange(request, "", maxPeriods);
  } catch (const std::exception& e) {
    throw py::value_error(e.what());
  }
}

// Checks one text of a word input (approx, option, style).
void CheckWord(size_t field, const std::string& text) {
  TRequest request = TRequest::Defaults();
  request.Texts.at(field) = text;
  try {
    rows::CheckTexts(request, "");
  } catch (const std::exception& e) {
    throw py::value_error(e.what());
  }
}

std::vector<std::string> ResultNames(bool implied, bool greeks, const py::sequence& defaults,
                                     bool echoOption, bool echoStyle) {
  const TRequest request = RequestFrom(defaults);
  return rows::MakeLayout(implied, greeks, rows::ChoiceOf(request, ""), echoOption, echoStyle)
      .ResultNames();
}

// Values every row; returns the result names, a (columns, rows) float64
// array with NaN where a row has no value, and the failed rows' indices and
// messages.
py::tuple Value(const py::sequence& columnSpecs, const py::sequence& defaults,
                const std::vector<py::ssize_t>& shape, bool implied, bool greeks, bool echoOption,
                bool echoStyle, int32_t maxPeriods, unsigned threads, bool nanIsEmpty) {
  if (columnSpecs.size() != kFieldCount) throw py::value_error("one column for each input");
  const TRequest run = RequestFrom(defaults);
  const rows::TRunInputs runInputs(run);
  std::vector<TColumn> columns;
  for (const py::handle described : columnSpecs)
    columns.push_back(ColumnFrom(py::reinterpret_borrow<py::object>(described), shape,
                                 static_cast<TField>(columns.size())));
  const rows::TLayout layout =
      rows::MakeLayout(implied, greeks, rows::ChoiceOf(run, ""), echoOption, echoStyle);
  const std::vector<std::string> names = layout.ResultNames();

  size_t count = 1;
  for (const py::ssize_t extent : shape) count *= static_cast<size_t>(extent);
  py::array_t<double> out(
      {static_cast<py::ssize_t>(names.size()), static_cast<py::ssize_t>(count)});
  double* const cells = out.mutable_data();
  const size_t rowCount = count;

  struct TFailure {
    size_t Row;
    std::string Message;
  };
  const size_t chunkRows = std::clamp<size_t>(
      rowCount / (std::max<size_t>(threads, 1) * kChunksPerThread), 1, kChunkRows);
  const unsigned wanted = std::clamp<size_t>(
      std::min<size_t>(threads, (rowCount + chunkRows - 1) / chunkRows), 1, 4096);
  std::vector<TWorkerControl> controls(wanted);
  const auto cancelAll = [&controls] {
    for (TWorkerControl& worker : controls) worker.Control.RequestCancel();
  };
  std::atomic<size_t> next{0};
  std::atomic<unsigned> workerIndex{0};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = 0;
  std::vector<TFailure> failures;
  std::exception_ptr failure;

  const auto work = [&]() {
    try {
      TWorkControl& control = controls[workerIndex.fetch_add(1)].Control;
      TBinomial pricer;
      pricer.SetWorkControl(&control);
      rows::TLimits limits;
      limits.MaxPeriods = maxPeriods;
      std::vector<TFailure> mine;
      std::vector<py::ssize_t> index(shape.size());
      std::vector<py::ssize_t> offsets(kFieldCount);
      const size_t cellCount = names.size();
      std::array<char, 32> buffer;
      // The row's request, formed only when the row fails or a text of it
      // does not read. One function for all the rows: made per row, its
      // closure would be allocated per row.
      const std::function<TRequest()> texts = [&]() {
        TRequest request = run;
        for (size_t f = 0; f < kFieldCount; ++f) {
          const TColumn& column = columns[f];
          if (column.Kind == TColumn::TKind::Numbers) {
            double value;
            std::memcpy(&value, column.Data + offsets[f], sizeof value);
            if (!(nanIsEmpty && std::isnan(value))) request.Texts[f] = NumberText(value);
          } else if (column.Kind == TColumn::TKind::Texts) {
            int32_t code;
            std::memcpy(&code, column.Data + offsets[f], sizeof code);
            if (code >= 0) request.Texts[f] = column.Texts.at(static_cast<size_t>(code));
          }
        }
        return request;
      };
      // A chunk's rows whose texts read, valued together (small lattices
      // share passes), with their places and the offsets of their cells.
      std::vector<rows::TRowJob> jobs;
      std::vector<size_t> jobRow;
      std::vector<py::ssize_t> jobOffsets;
      std::vector<std::optional<double>> jobCells;
      const auto put = [&](size_t row, std::span<const std::optional<double>> result,
                           std::string error) {
        for (size_t k = 0; k < result.size(); ++k)
          cells[k * rowCount + row] =
              result[k] ? *result[k] : std::numeric_limits<double>::quiet_NaN();
        if (!error.empty()) mine.push_back({row, std::move(error)});
      };
      for (;;) {
        const size_t first = next.fetch_add(chunkRows);
        if (first >= rowCount || control.Cancelled()) break;
        const size_t last = std::min(first + chunkRows, rowCount);
        jobs.clear();
        jobRow.clear();
        jobOffsets.clear();
        for (size_t row = first; row < last; ++row) {
          // The row's place in the call's shape, C order.
          size_t rest = row;
          for (size_t d = shape.size(); d-- > 0;) {
            index[d] = static_cast<py::ssize_t>(rest % static_cast<size_t>(shape[d]));
            rest /= static_cast<size_t>(shape[d]);
          }
          // The run's inputs, with the row's own read over them.
          rows::TInputs inputs = runInputs.Inputs();
          bool read = runInputs.Valid();
          for (size_t f = 0; f < kFieldCount; ++f) {
            const TColumn& column = columns[f];
            if (column.Kind == TColumn::TKind::Default) continue;
            py::ssize_t offset = 0;
            for (size_t d = 0; d < index.size(); ++d) offset += index[d] * column.Strides[d];
            offsets[f] = offset;
            if (column.Kind == TColumn::TKind::Numbers) {
              double value;
              std::memcpy(&value, column.Data + offset, sizeof value);
              if (nanIsEmpty && std::isnan(value)) continue;
              read = read && rows::TryReadInput(static_cast<TField>(f), NumberText(value, buffer),
                                                inputs[f]);
            } else {
              int32_t code;
              std::memcpy(&code, column.Data + offset, sizeof code);
              if (code < 0) continue;
              const std::optional<TInput>& input = column.Read.at(static_cast<size_t>(code));
              read = read && input.has_value();
              if (input) inputs[f] = *input;
            }
          }
          if (read) {
            jobs.push_back({inputs, {}, {}, false});
            jobRow.push_back(row);
            jobOffsets.insert(jobOffsets.end(), offsets.begin(), offsets.end());
          } else {
            rows::TRowResult result = rows::ValueRow(texts(), layout, pricer, "", limits);
            put(row, result.Cells, std::move(result.Error));
          }
        }
        jobCells.assign(jobs.size() * cellCount, std::nullopt);
        for (size_t j = 0; j < jobs.size(); ++j)
          jobs[j].Cells = std::span(jobCells).subspan(j * cellCount, cellCount);
        rows::ValueInputsTogether(
            jobs,
            [&](size_t j) {
              std::copy_n(jobOffsets.begin() + static_cast<std::ptrdiff_t>(j * kFieldCount),
                          kFieldCount, offsets.begin());
              return texts();
            },
            layout, pricer, "", limits, [&control] { return control.Cancelled(); });
        for (size_t j = 0; j < jobs.size(); ++j)
          if (jobs[j].Done) put(jobRow[j], jobs[j].Cells, std::move(jobs[j].Error));
      }
      const std::lock_guard lock(mutex);
      std::move(mine.begin(), mine.end(), std::back_inserter(failures));
    } catch (...) {
      cancelAll();
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex);
      --running;
    }
    finished.notify_all();
  };

  bool interrupted = false;
  {
    py::gil_scoped_release unlocked;
    TWorkerPool pool(wanted);
    TTaskGroup group(pool);
    for (unsigned i = 0; i < wanted; ++i) {
      {
        const std::lock_guard lock(mutex);
        ++running;
      }
      group.Run(work);
    }
    // A pool without threads runs the tasks in Wait, on this thread.
    if (pool.Threads() > 0) {
      std::unique_lock lock(mutex);
      while (!finished.wait_for(lock, kSignalSlice, [&] { return running == 0; })) {
        lock.unlock();
        {
          py::gil_scoped_acquire locked;
          if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            cancelAll();
          }
        }
        lock.lock();
        if (interrupted) break;
      }
    }
    group.Wait();
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);

  std::sort(failures.begin(), failures.end(),
            [](const TFailure& a, const TFailure& b) { return a.Row < b.Row; });
  py::array_t<int64_t> failedRows(static_cast<py::ssize_t>(failures.size()));
  py::list messages;
  for (size_t i = 0; i < failures.size(); ++i) {
    failedRows.mutable_data()[i] = static_cast<int64_t>(failures[i].Row);
    const std::string& text = failures[i].Message;
    // A message quotes the row's own text, which need not be UTF-8.
    messages.append(py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace")));
  }
  return py::make_tuple(names, out, failedRows, messages);
}

}  // namespace

}  // namespace korvel::python

PYBIND11_MODULE(_korvel, m) {
  using namespace korvel::python;
  m.doc() = "The row valuation of korvel-price, for the korvel package.";
  py::list fields;
  for (const auto name : korvel::rows::kFieldNames) fields.append(std::string(name));
  m.attr("FIELDS") = py::tuple(fields);
  py::list defaults;
  for (const std::string& text : korvel::rows::TRequest::Defaults().Texts)
    defaults.append(text.empty() ? py::object(py::none()) : py::object(py::str(text)));
  m.attr("DEFAULTS") = py::tuple(defaults);
  m.attr("DEFAULT_MAX_PERIODS") = korvel::rows::kDefaultMaxPeriods;
  m.def("check_defaults", &CheckDefaults);
  m.def("check_word", &CheckWord);
  m.def("result_names", &ResultNames);
  m.def("value", &Value);
}

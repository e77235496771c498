#pragma once
// A canvas that keeps its pen and brush like a real one, logs every drawing
// call as one line of text, and measures text by a fixed rule: 7 pixels per
// character and 13 pixels high, unless a width is set for a particular text.

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/PaintBox.h"

namespace korvel::testing_support {

class TRecordingCanvas final : public TCanvas {
 public:
  std::vector<std::string> Log;
  std::map<std::string, int32_t, std::less<>> Widths;  // overrides of the rule
  int32_t CharWidth = 7;
  int32_t Height = 13;

  TColor PenColor() const override { return FPenColor; }
  void SetPenColor(TColor color) override {
    FPenColor = color;
    Record("pen ", color);
  }
  int32_t PenWidth() const override { return FPenWidth; }
  void SetPenWidth(int32_t width) override {
    FPenWidth = width;
    Record("width ", width);
  }
  void SetBrushColor(TColor color) override {
    BrushColor = color;
    Record("brush ", color);
  }
  void FillRect(const TRect& r) override {
    Record("fill ", r.Left, ',', r.Top, ',', r.Right, ',', r.Bottom);
  }
  void MoveTo(int32_t x, int32_t y) override {
    PenPos = {x, y};
    Record("move ", x, ',', y);
  }
  void LineTo(int32_t x, int32_t y) override {
    PenPos = {x, y};
    Record("line ", x, ',', y);
  }
  void TextOut(int32_t x, int32_t y, std::string_view text) override {
    Record("text ", x, ',', y, " '", text, '\'');
  }
  int32_t TextWidth(std::string_view text) override {
    const auto it = Widths.find(text);
    return it != Widths.end() ? it->second : CharWidth * static_cast<int32_t>(text.size());
  }
  int32_t TextHeight(std::string_view) override { return Height; }

  TColor BrushColor = kWhite;
  std::pair<int32_t, int32_t> PenPos{0, 0};

  // The lines of the log that begin with prefix ("text ", "line " ...).
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Log)
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

 private:
  template <class... Parts>
  void Record(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    Log.push_back(line.str());
  }

  TColor FPenColor = kBlack;
  int32_t FPenWidth = 1;
};

// Runs body in a paint event of box on surface. The log then holds only
// body's own calls (not those that bring the surface up to the box's pen).
inline void PaintWith(TPaintBox& box, TRecordingCanvas& surface, std::function<void()> body) {
  box.SetOnPaint([&](TPaintBox&) {
    surface.Log.clear();
    body();
  });
  box.Paint(surface);
}

// The message of the korvel::Exception that call throws, or "" if none.
inline std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Names the case of a parameterised test by its "name" member in messages.
template <class Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

inline const char* const kZeroDivide = "Floating point division by zero";
inline const char* const kInvalid = "Invalid floating point operation";

}  // namespace korvel::testing_support

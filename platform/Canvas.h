#pragma once
// The drawing surface of a paint box: a pen (colour, width, position), a
// brush colour and a font, with the few operations the charts need.
//
// Conventions: pixel coordinates are signed 32-bit, x to the right and y
// downwards from the top-left corner; a filled rectangle and a line leave
// out their right/bottom edge and their end point respectively.

#include <cstdint>
#include <ostream>
#include <string_view>

namespace korvel {

struct TColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  friend constexpr bool operator==(TColor, TColor) = default;
  friend std::ostream& operator<<(std::ostream& out, TColor c) {
    return out << "rgb(" << int(c.Red) << ',' << int(c.Green) << ',' << int(c.Blue) << ')';
  }
};

inline constexpr TColor kBlack{0, 0, 0};
inline constexpr TColor kWhite{255, 255, 255};
inline constexpr TColor kRed{255, 0, 0};
inline constexpr TColor kBlue{0, 0, 255};
inline constexpr TColor kGray{128, 128, 128};
inline constexpr TColor kGreen{0, 128, 0};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  virtual TColor PenColor() const = 0;
  virtual void SetPenColor(TColor color) = 0;
  virtual int32_t PenWidth() const = 0;
  virtual void SetPenWidth(int32_t width) = 0;
  virtual void SetBrushColor(TColor color) = 0;

  // Fills Left..Right-1 by Top..Bottom-1 with the brush colour.
  virtual void FillRect(const TRect& rect) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  // Draws from the pen position up to, not including, (x, y); the pen then
  // stands at (x, y).
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // Draws the text in the current font with its top-left corner at (x, y),
  // on a cell filled with the brush colour.
  virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
  virtual int32_t TextWidth(std::string_view text) = 0;
  virtual int32_t TextHeight(std::string_view text) = 0;
};

}  // namespace korvel

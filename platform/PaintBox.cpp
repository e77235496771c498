/*
 * Keeps drawing state apart from the surface it is drawn on. Paint lends the box's canvas a
 * surface for one handler call; the setters record each pen, brush and position change and pass it
 * on if a surface is attached, and Attach replays the record onto the next surface.
 */
#include "platform/PaintBox.h"

namespace korvel {

void TPaintBox::SetSize(int32_t width, int32_t height) {
  FWidth = width;
  FHeight = height;
}

void TPaintBox::Paint(TCanvas& surface) {
  // Restores the previous surface, so that a nested paint cannot leave the
  // canvas pointing at a surface that is gone.
  struct TDetach {
    TBoxCanvas& Canvas;
    TCanvas* Previous;
    ~TDetach() { Canvas.Attach(Previous); }
  } detach{FCanvas, FCanvas.Surface()};

  // The initialiser of detach has read the old surface by now; attaching earlier would make it
  // restore this one.
  FCanvas.Attach(&surface);
  if (FOnPaint) FOnPaint(*this);
}

void TPaintBox::TBoxCanvas::Attach(TCanvas* surface) {
  FSurface = surface;
  if (!FSurface) return;
  FSurface->SetPenColor(FPenColor);
  FSurface->SetPenWidth(FPenWidth);
  FSurface->SetBrushColor(FBrushColor);
  FSurface->MoveTo(FPenX, FPenY);
}

void TPaintBox::TBoxCanvas::SetPenColor(TColor color) {
  FPenColor = color;
  if (FSurface) FSurface->SetPenColor(color);
}

void TPaintBox::TBoxCanvas::SetPenWidth(int32_t width) {
  FPenWidth = width;
  if (FSurface) FSurface->SetPenWidth(width);
}

void TPaintBox::TBoxCanvas::SetBrushColor(TColor color) {
  FBrushColor = color;
  if (FSurface) FSurface->SetBrushColor(color);
}

void TPaintBox::TBoxCanvas::FillRect(const TRect& rect) {
  if (FSurface) FSurface->FillRect(rect);
}

void TPaintBox::TBoxCanvas::MoveTo(int32_t x, int32_t y) {
  FPenX = x;
  FPenY = y;
  if (FSurface) FSurface->MoveTo(x, y);
}

void TPaintBox::TBoxCanvas::LineTo(int32_t x, int32_t y) {
  // The line's end becomes the pen position even with no surface: after LineTo(40, 10) the next
  // Attach moves the new surface's pen to (40, 10).
  FPenX = x;
  FPenY = y;
  if (FSurface) FSurface->LineTo(x, y);
}

void TPaintBox::TBoxCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  if (FSurface) FSurface->TextOut(x, y, text);
}

int32_t TPaintBox::TBoxCanvas::TextWidth(std::string_view text) {
  return FSurface ? FSurface->TextWidth(text) : 0;
}

int32_t TPaintBox::TBoxCanvas::TextHeight(std::string_view text) {
  return FSurface ? FSurface->TextHeight(text) : 0;
}

}  // namespace korvel

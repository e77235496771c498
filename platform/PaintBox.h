#pragma once
// A control without a surface of its own that paints through a canvas when
// its host asks it to.
//
// The host (a window of the toolkit layer) owns the box, tells it its size
// whenever it is resized and, in each of its paint events, calls Paint with
// a canvas over the real surface for that one event. The box's Canvas()
// stays valid for the box's whole life: it keeps the pen, brush and pen
// position from one paint to the next and forwards the drawing to the
// surface while one is attached. Outside a paint event the drawing goes
// nowhere and text measures 0 by 0; a client that must show a new picture
// at once asks its host to repaint.

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/Canvas.h"

namespace korvel {

class TPaintBox {
 public:
  using TPaintEvent = std::function<void(TPaintBox& Sender)>;

  TPaintBox() = default;
  virtual ~TPaintBox() = default;
  TPaintBox(const TPaintBox&) = delete;
  TPaintBox& operator=(const TPaintBox&) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Called by the host when the box takes its place or is resized.
  void SetSize(int32_t width, int32_t height);

  TCanvas& Canvas() { return FCanvas; }

  const TPaintEvent& OnPaint() const { return FOnPaint; }
  void SetOnPaint(TPaintEvent handler) { FOnPaint = std::move(handler); }

  // Called by the host in its paint event: attaches surface to Canvas(),
  // fires OnPaint (if any) and detaches the surface again, also when the
  // handler throws; the exception then goes on to the host.
  void Paint(TCanvas& surface);

 private:
  class TBoxCanvas final : public TCanvas {
   public:
    TColor PenColor() const override { return FPenColor; }
    void SetPenColor(TColor color) override;
    int32_t PenWidth() const override { return FPenWidth; }
    void SetPenWidth(int32_t width) override;
    void SetBrushColor(TColor color) override;
    void FillRect(const TRect& rect) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    int32_t TextWidth(std::string_view text) override;
    int32_t TextHeight(std::string_view text) override;

    TCanvas* Surface() const { return FSurface; }
    // Brings the surface up to this canvas's pen and brush.
    void Attach(TCanvas* surface);

   private:
    TCanvas* FSurface = nullptr;  // not owned; set only during a paint event
    TColor FPenColor = kBlack;
    int32_t FPenWidth = 1;
    TColor FBrushColor = kWhite;
    int32_t FPenX = 0;
    int32_t FPenY = 0;
  };

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TBoxCanvas FCanvas;
  TPaintEvent FOnPaint;
};

}  // namespace korvel

#pragma once
// The widget that puts a plot box on a window.
//
// It gives the box its own size (on every resize and when shown) and its
// font (the widget's, which follows the parent's), and paints it through a
// TQtCanvas. The picture is always drawn into a backing image of the
// widget's size and then copied to the screen:
//
// - A paint event renders the box afresh into a cleared image (the box's
//   paint handler runs on every one) and shows it. A failure of the handler
//   never leaves the paint event: the picture shows what was drawn before
//   it, and the exception goes to OnPaintFailure later, from the event loop,
//   so that a window may open a modal error box from there.
// - PaintNow() renders at once, on top of the picture shown, and repaints
//   from that image without running the handler a second time. A failure of
//   the handler is shown as far as it got and then thrown on to the caller.
//
// In both cases the painter on the image has ended before anything else
// happens.
//
// After a resize and when it is shown, the widget tells its owner
// (OnShape), from that event, never from a painting.

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "plot/uGraph2D.h"

namespace korvel {

class TPlotBoxWidget : public QWidget {
  Q_OBJECT

 public:
  // Called from the event loop after a paint event whose handler failed. It
  // must not throw: an exception from it ends the program.
  using TPaintFailureHandler = std::function<void(std::exception_ptr)>;

  // With a box of its own, or with the one given (which must not be null).
  explicit TPlotBoxWidget(QWidget* parent = nullptr);
  explicit TPlotBoxWidget(std::unique_ptr<TPlotBox2D> box, QWidget* parent = nullptr);
  ~TPlotBoxWidget() override;

  TPlotBox2D& Box() { return *FBox; }
  const TPlotBox2D& Box() const { return *FBox; }

  // Without a handler a failure is logged as a Qt warning.
  void SetOnPaintFailure(TPaintFailureHandler handler) { FOnPaintFailure = std::move(handler); }

  // Called after a resize or a show event. It must not throw.
  using TShapeHandler = std::function<void()>;
  void SetOnShape(TShapeHandler handler) { FOnShape = std::move(handler); }

  // Draws the box now and shows it; the handler's exception propagates.
  void PaintNow();

  // The box rendered afresh into a new image of the widget's size, as a
  // paint event would draw it; the widget is not touched. The handler's
  // exception propagates.
  QImage Render();

  // Runs the box's paint handler over Painter's device at the widget's
  // size; the handler's exception propagates.
  void PaintOn(QPainter& Painter);
  // The same over another canvas, at the widget's size (an image file's).
  void PaintOn(TCanvas& Canvas);

  // One-pixel lines in these colours are drawn dashed (see TQtCanvas).
  void SetDashedColors(std::vector<TColor> colors) { FDashed = std::move(colors); }
  const std::vector<TColor>& DashedColors() const { return FDashed; }

  // The picture last drawn for the screen.
  const QImage& Picture() const { return FImage; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // With the focus, a frame shows it (over the picture, not in it), and the
  // Menu key or Shift+F10 opens the context menu.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QImage BlankImage() const;
  // Runs the box's paint handler over image; the painter has ended when this
  // returns or throws.
  void RenderInto(QImage& image);
  void ReportFailure(std::exception_ptr failure);

  std::unique_ptr<TPlotBox2D> FBox;
  TPaintFailureHandler FOnPaintFailure;
  TShapeHandler FOnShape;
  QImage FImage;
  // Set only while PaintNow repaints from the image it has just drawn.
  bool FImageIsFresh = false;
  std::vector<TColor> FDashed;
};

}  // namespace korvel

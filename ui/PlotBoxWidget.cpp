#include "ui/PlotBoxWidget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/FailureMessage.h"
#include "ui/QtCanvas.h"

namespace korvel {

TPlotBoxWidget::TPlotBoxWidget(QWidget* parent)
    : TPlotBoxWidget(std::make_unique<TPlotBox2D>(), parent) {}

TPlotBoxWidget::TPlotBoxWidget(std::unique_ptr<TPlotBox2D> box, QWidget* parent)
    : QWidget(parent), FBox(std::move(box)) {
  Q_ASSERT(FBox);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Every paint covers the whole widget from the backing image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FBox->SetSize(width(), height());
}

TPlotBoxWidget::~TPlotBoxWidget() = default;

QSize TPlotBoxWidget::sizeHint() const {
  return QSize(648, 351);
}

// An image of the widget's size in device pixels, of the screen's resolution
// (so that text comes out as large as in the rest of the window), filled
// with the background the box's uncleared last row and column show.
QImage TPlotBoxWidget::BlankImage() const {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(std::max(1, int(std::ceil(width() * ratio))),
                     std::max(1, int(std::ceil(height() * ratio))));
  QImage image(pixels, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
  image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
  image.fill(palette().color(backgroundRole()));
  return image;
}

void TPlotBoxWidget::RenderInto(QImage& image) {
  QPainter painter(&image);
  PaintOn(painter);
}

void TPlotBoxWidget::PaintOn(QPainter& Painter) {
  FBox->SetSize(width(), height());
  TQtCanvas canvas(Painter, font());
  canvas.SetDashedColors(FDashed);
  FBox->Paint(canvas);
}

void TPlotBoxWidget::PaintOn(TCanvas& Canvas) {
  FBox->SetSize(width(), height());
  FBox->Paint(Canvas);
}

QImage TPlotBoxWidget::Render() {
  QImage image = BlankImage();
  RenderInto(image);
  return image;
}

void TPlotBoxWidget::PaintNow() {
  const QImage blank = BlankImage();
  if (FImage.size() != blank.size() || FImage.devicePixelRatio() != blank.devicePixelRatio())
    FImage = blank;
  std::exception_ptr failure;
  try {
    RenderInto(FImage);
  } catch (...) {
    failure = std::current_exception();
  }
  FImageIsFresh = true;
  repaint();  // paints at once if visible; a hidden widget renders when shown
  FImageIsFresh = false;
  if (failure) std::rethrow_exception(failure);
}

void TPlotBoxWidget::paintEvent(QPaintEvent*) {
  if (!FImageIsFresh) {
    FImage = BlankImage();
    try {
      RenderInto(FImage);
    } catch (...) {
      ReportFailure(std::current_exception());
    }
  }
  // The painter is clipped to the event's region; the image carries its
  // pixel ratio, so it lands one image pixel per device pixel.
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), FImage);
  if (hasFocus()) {
    // An outline only (some styles tint the whole focus rectangle): the
    // chart keeps its white ground.
    constexpr int kFocusWidth = 2;
    QPen pen(palette().color(QPalette::Highlight), kFocusWidth, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void TPlotBoxWidget::keyPressEvent(QKeyEvent* event) {
  const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
  const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
  if (!menuKey && !shiftF10) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  const QPoint at = rect().center();
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
  QCoreApplication::sendEvent(this, &menu);
}

void TPlotBoxWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TPlotBoxWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TPlotBoxWidget::resizeEvent(QResizeEvent* event) {
  FBox->SetSize(width(), height());
  QWidget::resizeEvent(event);
  if (FOnShape) FOnShape();
}

void TPlotBoxWidget::showEvent(QShowEvent* event) {
  FBox->SetSize(width(), height());
  QWidget::showEvent(event);
  if (FOnShape) FOnShape();
}

// Queued, so that the handler runs after the paint event has finished and
// may open a modal box; dropped if the widget is gone by then.
void TPlotBoxWidget::ReportFailure(std::exception_ptr failure) {
  QMetaObject::invokeMethod(
      this,
      [this, failure]() noexcept {
        if (FOnPaintFailure) {
          FOnPaintFailure(failure);
        } else {
          qWarning("Plot box: painting failed: %s",
                   FailureMessage(failure).value_or("cancelled").c_str());
        }
      },
      Qt::QueuedConnection);
}

}  // namespace korvel

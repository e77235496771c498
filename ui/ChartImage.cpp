#include "ui/ChartImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageWriter>
#include <QXmlStreamWriter>
#include <algorithm>
#include <vector>

#include "platform/Canvas.h"
#include "ui/PlotBoxWidget.h"
#include "ui/QtCanvas.h"
#include "ui/SaveFile.h"

namespace korvel {

namespace {

QString SvgColor(TColor c) {
  return QColor(c.Red, c.Green, c.Blue).name();
}

// The box drawn as SVG elements: a run of lines as one polyline, a text as
// a text element on a rectangle of the brush colour. Places and sizes are
// the screen's (the same font and metrics), while lines and glyphs are left
// to the viewer, so that they stay smooth at any zoom.
class TSvgCanvas final : public TCanvas {
 public:
  // Measures text in Font as it shows on Device.
  TSvgCanvas(QXmlStreamWriter& Out, const QFont& Font, QPaintDevice* Device,
             std::vector<TColor> Dashed)
      : FOut(Out), FFont(Font), FMetrics(Font, Device), FDashed(std::move(Dashed)) {}
  ~TSvgCanvas() override = default;

  // Writes the polyline under way; call once the box has painted.
  void Finish() { Flush(); }

  TColor PenColor() const override { return FPenColor; }
  void SetPenColor(TColor color) override {
    if (color != FPenColor) Flush();
    FPenColor = color;
  }
  int32_t PenWidth() const override { return FPenWidth; }
  void SetPenWidth(int32_t width) override {
    if (width != FPenWidth) Flush();
    FPenWidth = width;
  }
  void SetBrushColor(TColor color) override { FBrushColor = color; }

  void FillRect(const TRect& rect) override {
    Flush();
    Rect(rect.Left, rect.Top, int64_t{rect.Right} - rect.Left, int64_t{rect.Bottom} - rect.Top);
  }
  void MoveTo(int32_t x, int32_t y) override {
    Flush();
    FPenX = x;
    FPenY = y;
  }
  void LineTo(int32_t x, int32_t y) override {
    if (x == FPenX && y == FPenY) return;
    if (FPoints.empty()) FPoints.push_back({FPenX, FPenY});
    FPoints.push_back({x, y});
    FPenX = x;
    FPenY = y;
  }
  void TextOut(int32_t x, int32_t y, std::string_view text) override {
    if (text.empty()) return;
    Flush();
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    Rect(x, y, FMetrics.horizontalAdvance(s), FMetrics.height());
    const QFontInfo info(FFont);
    FOut.writeStartElement("text");
    FOut.writeAttribute("x", QString::number(x));
    FOut.writeAttribute("y", QString::number(int64_t{y} + FMetrics.ascent()));
    FOut.writeAttribute("font-family", info.family());
    FOut.writeAttribute("font-size", QString::number(info.pixelSize()));
    if (FFont.bold()) FOut.writeAttribute("font-weight", "bold");
    FOut.writeAttribute("fill", "#000000");
    // Runs of blanks are part of the captions.
    FOut.writeAttribute("xml:space", "preserve");
    FOut.writeCharacters(s);
    FOut.writeEndElement();
  }
  int32_t TextWidth(std::string_view text) override {
    return FMetrics.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  int32_t TextHeight(std::string_view) override { return FMetrics.height(); }

 private:
  struct TPoint {
    int32_t X;
    int32_t Y;
  };

  void Rect(int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return;
    FOut.writeEmptyElement("rect");
    FOut.writeAttribute("x", QString::number(left));
    FOut.writeAttribute("y", QString::number(top));
    FOut.writeAttribute("width", QString::number(width));
    FOut.writeAttribute("height", QString::number(height));
    FOut.writeAttribute("fill", SvgColor(FBrushColor));
  }

  // The lines drawn since the last move, through the pixel centres as on
  // the screen; thin ones with square ends, so that they cover their first
  // pixel whole, wide ones round as on the screen.
  void Flush() {
    if (FPoints.empty()) return;
    QString points;
    for (const TPoint& p : FPoints) {
      if (!points.isEmpty()) points += ' ';
      points += QString::number(p.X + 0.5) + ',' + QString::number(p.Y + 0.5);
    }
    FPoints.clear();
    const int width = std::max(1, FPenWidth);
    FOut.writeEmptyElement("polyline");
    FOut.writeAttribute("points", points);
    FOut.writeAttribute("fill", "none");
    FOut.writeAttribute("stroke", SvgColor(FPenColor));
    FOut.writeAttribute("stroke-width", QString::number(width));
    FOut.writeAttribute("stroke-linecap", width == 1 ? "square" : "round");
    FOut.writeAttribute("stroke-linejoin", width == 1 ? "miter" : "round");
    if (std::find(FDashed.begin(), FDashed.end(), FPenColor) != FDashed.end()) {
      // The screen's patterns: pixels for thin pens, Qt's dashes for wide.
      const QString dashes =
          width == 1 ? QStringLiteral("%1 %2").arg(TQtCanvas::kDashOn).arg(TQtCanvas::kDashOff)
                     : QStringLiteral("%1 %2").arg(4 * width).arg(2 * width);
      FOut.writeAttribute("stroke-dasharray", dashes);
    }
  }

  QXmlStreamWriter& FOut;
  QFont FFont;
  QFontMetrics FMetrics;
  std::vector<TColor> FDashed;
  TColor FPenColor = kBlack;
  int32_t FPenWidth = 1;
  TColor FBrushColor = kWhite;
  int32_t FPenX = 0;
  int32_t FPenY = 0;
  std::vector<TPoint> FPoints;
};

// The chart as an SVG document of the widget's size.
QByteArray ChartSvg(TPlotBoxWidget& Chart) {
  QByteArray bytes;
  QXmlStreamWriter out(&bytes);
  out.setAutoFormatting(true);
  out.writeStartDocument();
  out.writeStartElement("svg");
  out.writeDefaultNamespace("http://www.w3.org/2000/svg");
  out.writeAttribute("version", "1.1");
  const QString width = QString::number(Chart.width());
  const QString height = QString::number(Chart.height());
  out.writeAttribute("width", width);
  out.writeAttribute("height", height);
  out.writeAttribute("viewBox", QStringLiteral("0 0 %1 %2").arg(width, height));
  out.writeTextElement("title", QObject::tr("Option prices"));
  // The ground the screen shows where the box does not paint.
  out.writeEmptyElement("rect");
  out.writeAttribute("width", width);
  out.writeAttribute("height", height);
  out.writeAttribute("fill", Chart.palette().color(Chart.backgroundRole()).name());
  TSvgCanvas canvas(out, Chart.font(), &Chart, Chart.DashedColors());
  Chart.PaintOn(canvas);
  canvas.Finish();
  out.writeEndDocument();
  return bytes;
}

}  // namespace

QStringList ChartImageSuffixes() {
  QStringList suffixes{QStringLiteral("svg")};
  for (const QByteArray& format : QImageWriter::supportedImageFormats())
    suffixes << QString::fromLatin1(format).toLower();
  return suffixes;
}

void CopyChartImage(const TPlotBoxWidget& Chart) {
  QGuiApplication::clipboard()->setImage(Chart.Picture());
}

void SaveChartImageAs(TPlotBoxWidget& Chart) {
  const QString path = AskSaveFilePath(
      &Chart, QObject::tr("Save Image"), QStringLiteral("korvel-chart.png"),
      QObject::tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;SVG image (*.svg)"),
      ChartImageSuffixes());
  if (!path.isEmpty()) SaveChartImage(Chart, path);
}

void SaveChartImage(TPlotBoxWidget& Chart, const QString& Path) {
  const QString suffix = QFileInfo(Path).suffix().toLower();
  if (suffix == "svg") {
    SaveUserFile(Path, ChartSvg(Chart));
    return;
  }
  // The format the name asks for when Qt writes it, else PNG.
  const QByteArray format = ChartImageSuffixes().contains(suffix) ? suffix.toLatin1() : "png";
  // Qt reads the quality of a PNG as the inverse of its compression level:
  // the default compresses. Lossy formats keep lines and text clean.
  const int quality = format == "png" ? -1 : 95;
  const QImage picture = Chart.Picture();
  SaveUserFile(Path,
               [&](QIODevice& file) { return picture.save(&file, format.constData(), quality); });
}

}  // namespace korvel

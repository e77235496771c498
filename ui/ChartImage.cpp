#include "ui/ChartImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include "ui/PlotBoxWidget.h"
#include "ui/SaveFile.h"

namespace korvel {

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
  QString filter;
  const QString path = AskSaveFileName(
      &Chart, QObject::tr("Save Image"), QStringLiteral("korvel-chart.png"),
      QObject::tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;SVG image (*.svg)"), &filter);
  if (!path.isEmpty())
    SaveChartImage(Chart, WithFilterExtension(path, filter, ChartImageSuffixes()));
}

void SaveChartImage(TPlotBoxWidget& Chart, const QString& Path) {
  const QString suffix = QFileInfo(Path).suffix().toLower();
  if (suffix != "svg") {
    // The format the name asks for when Qt writes it, else PNG.
    const QByteArray format = ChartImageSuffixes().contains(suffix) ? suffix.toLatin1() : "png";
    constexpr int kQuality = 95;  // lossy formats: lines and text stay clean
    const QImage picture = Chart.Picture();
    SaveFileAtomically(
        Path, [&](QIODevice& file) { return picture.save(&file, format.constData(), kQuality); });
    return;
  }
  // Drawn again, as vectors, by the same painting as on the screen.
  QBuffer svg;
  {
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(Chart.size());
    generator.setViewBox(QRect(QPoint(0, 0), Chart.size()));
    generator.setTitle(QObject::tr("Option prices"));
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), Chart.size()),
                     Chart.palette().color(Chart.backgroundRole()));
    Chart.PaintOn(painter);
  }
  SaveFileAtomically(Path, [&](QIODevice& file) { return file.write(svg.data()) == svg.size(); });
}

}  // namespace korvel

#pragma once
// The chart as a picture that leaves the program: copied to the clipboard or
// saved as an image file, in the format the file's name asks for.

#include <QString>
#include <QStringList>

namespace korvel {

class TPlotBoxWidget;

// The extensions a saved chart may have: "svg" and those Qt writes.
QStringList ChartImageSuffixes();

// The picture as drawn now, to the clipboard.
void CopyChartImage(const TPlotBoxWidget& Chart);

// The chart into Path: SVG for a name ending in .svg, else the raster
// format of the extension (PNG for an unknown one). A failure throws.
void SaveChartImage(TPlotBoxWidget& Chart, const QString& Path);

// Asks for a file with the save dialog, then SaveChartImage.
void SaveChartImageAs(TPlotBoxWidget& Chart);

}  // namespace korvel

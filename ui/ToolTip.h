#pragma once
// Tooltips as rich text: Qt wraps those at a readable width, while a plain
// text tooltip stays one line as wide as its text.

#include <QString>

namespace korvel {

inline QString WrappedToolTip(QString Plain) {
  if (Plain.isEmpty()) return Plain;
  // Quotes stay as they are: only what would start markup is escaped.
  Plain.replace('&', QLatin1String("&amp;"));
  Plain.replace('<', QLatin1String("&lt;"));
  Plain.replace('>', QLatin1String("&gt;"));
  return QLatin1String("<p>") + Plain + QLatin1String("</p>");
}

}  // namespace korvel

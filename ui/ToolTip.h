#pragma once
// Tooltips as rich text: Qt wraps those at a readable width, while a plain
// text tooltip stays one line as wide as its text (as wide as the screen).

#include <QString>

namespace korvel {

inline QString WrappedToolTip(QString Plain) {
  if (Plain.isEmpty()) return Plain;
  // Quotes stay as they are: only what would start markup is escaped.
  Plain.replace('&', QLatin1String("&amp;"));
  Plain.replace('<', QLatin1String("&lt;"));
  Plain.replace('>', QLatin1String("&gt;"));
  // Qt fits a wrapped tooltip into a narrow block, which breaks a short one
  // into stubs: that one stays on its line.
  constexpr qsizetype kOneLine = 72;
  return QLatin1String(Plain.size() <= kOneLine ? "<p style=\"white-space:pre\">" : "<p>") + Plain +
         QLatin1String("</p>");
}

}  // namespace korvel

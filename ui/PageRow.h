#pragma once
// Pages that can be taken out of a tab widget and put back in their place.
//
// A hidden tab (QTabWidget::setTabVisible) can still be reached: by the
// arrow keys on the tab row and through the accessibility interface, which
// lists it and can select it. A page hidden here is out of the tab row
// altogether, kept under a hidden holder, until it is shown again at its
// place among the pages shown.

#include <QString>
#include <QVector>

class QTabWidget;
class QWidget;

namespace korvel {

class TPageRow {
 public:
  // Takes the pages of Pages, in their order, as the designed row.
  explicit TPageRow(QTabWidget& Pages);

  void SetPageShown(QWidget* Page, bool Shown);
  bool PageShown(QWidget* Page) const;

 private:
  struct TPage {
    QWidget* Widget;
    QString Title;
  };
  QTabWidget& FPages;
  QWidget* FHolder;  // owned by the tab widget, never shown
  QVector<TPage> FDesigned;
};

}  // namespace korvel

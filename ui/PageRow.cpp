#include "ui/PageRow.h"

#include <QTabWidget>

namespace korvel {

TPageRow::TPageRow(QTabWidget& Pages) : FPages(Pages), FHolder(new QWidget(&Pages)) {
  FHolder->setObjectName("HiddenPages");
  FHolder->hide();
  for (int i = 0; i < Pages.count(); ++i) FDesigned.push_back({Pages.widget(i), Pages.tabText(i)});
}

bool TPageRow::PageShown(QWidget* Page) const {
  return FPages.indexOf(Page) >= 0;
}

void TPageRow::SetPageShown(QWidget* Page, bool Shown) {
  if (PageShown(Page) == Shown) return;
  if (!Shown) {
    FPages.removeTab(FPages.indexOf(Page));
    Page->setParent(FHolder);
    return;
  }
  // Its place: after the shown pages that come before it in the design.
  int place = 0;
  for (const TPage& page : FDesigned) {
    if (page.Widget == Page) {
      FPages.insertTab(place, Page, page.Title);
      return;
    }
    if (PageShown(page.Widget)) ++place;
  }
}

}  // namespace korvel

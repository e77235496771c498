#include "ui/PageRow.h"

#include <QTabWidget>

namespace korvel {

TPageRow::TPageRow(QTabWidget& Pages) : FPages(Pages), FHolder(new QWidget(&Pages)) {
  FHolder->setObjectName("HiddenPages");
  FHolder->hide();
  // A hidden page's controls stay out of reach of assistive technology too,
  // which lists hidden widgets and can press them: disabled with the holder.
  FHolder->setEnabled(false);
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

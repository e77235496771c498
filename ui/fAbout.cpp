#include "ui/fAbout.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "korvel/Version.h"
#include "ui/AccessibleRoles.h"
#include "ui/Application.h"
#include "ui/Contrast.h"
#include "ui/Pictures.h"
#include "ui_fAbout.h"

namespace korvel {

namespace {

TAboutBox::TUrlOpener& UrlOpener() {
  static TAboutBox::TUrlOpener opener;
  return opener;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()) {
  ui->setupUi(this);
  // The version is the project's, major and minor only.
  ui->Version->setText(QStringLiteral("Version: " KORVEL_SHORT_VERSION));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->ProgramIcon->setPixmap(ProgramIcon().pixmap(32, 32));
  ui->ProgramIcon->setAccessibleName(tr("Program icon"));
  ui->Label5->setAccessibleName(tr("Web page %1").arg(ui->Label5->text()));
  MarkAsLink(*ui->Label5, [this] { RunHandler([this] { Label5Click(); }); });
  ApplyPaletteColours();
  ui->Label5->installEventFilter(this);
  // Enter closes the box as designed; Tab reaches the link.
  ui->OKButton->setFocus();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumSize(282, 180);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::Execute() {
  if (!FPlaced) {
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      QRect frame(QPoint(), frameGeometry().size().expandedTo(size()));
      frame.moveCenter(area.center());
      move(frame.topLeft());
    }
    FPlaced = true;
  } else {
    move(FLastPos);
  }
  exec();
}

void TAboutBox::hideEvent(QHideEvent* event) {
  FLastPos = pos();
  QDialog::hideEvent(event);
}

TAboutBox::TUrlOpener TAboutBox::SetUrlOpener(TUrlOpener opener) {
  return std::exchange(UrlOpener(), std::move(opener));
}

void TAboutBox::Label5Click() {
  // The address is our own label's text behind a fixed scheme: nothing the
  // user types reaches it, and no shell is involved.
  const QUrl url("http://" + ui->Label5->text());
  if (const TUrlOpener& opener = UrlOpener())
    opener(url);
  else
    QDesktopServices::openUrl(url);
}

void TAboutBox::ApplyPaletteColours() {
  const QColor face = palette().color(QPalette::Window);
  QPalette title;
  title.setColor(QPalette::WindowText, ReadableOn(QColor(255, 0, 0), face));
  ui->Label2->setPalette(title);
  // The link in the palette's own link colour; a frame shows the focus.
  const QColor link = ReadableOn(palette().color(QPalette::Link), face);
  ui->Label5->setStyleSheet(
      QStringLiteral("QLabel { color: %1; text-decoration: underline; border: 1px solid "
                     "transparent; } QLabel:focus { border: 1px dotted %1; }")
          .arg(link.name()));
}

void TAboutBox::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) ApplyPaletteColours();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->Label5 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunHandler([this] { Label5Click(); });
    return true;
  }
  // The focused link opens with Enter or Space, as a button would.
  if (watched == ui->Label5 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      RunHandler([this] { Label5Click(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace korvel

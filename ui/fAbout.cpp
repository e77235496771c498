#include "ui/fAbout.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QScreen>

#include "ui/Application.h"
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
  ui->Label5->installEventFilter(this);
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

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->Label5 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunHandler([this] { Label5Click(); });
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace korvel

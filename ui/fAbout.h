#pragma once
// The About window: title, version, copyright and a link to the product's
// web page. Shown modally; centred the first time, afterwards reopened where
// the user left it.

#include <QDialog>
#include <QPoint>
#include <QUrl>
#include <functional>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace korvel {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  // Shows the window modally and returns when it is closed.
  void Execute();

  // Opens a web address; the default asks the desktop (QDesktopServices).
  // Tests replace it. Returns the previous opener.
  using TUrlOpener = std::function<void(const QUrl&)>;
  static TUrlOpener SetUrlOpener(TUrlOpener opener);

 public slots:
  // Opens "http://" followed by the link label's text; the answer is ignored.
  void Label5Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The title and the link in colours readable on the palette in use.
  void ApplyPaletteColours();

  std::unique_ptr<Ui::TAboutBox> ui;
  bool FPlaced = false;
  QPoint FLastPos;
};

}  // namespace korvel

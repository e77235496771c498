#include "ui/SaveFile.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <utility>

#include "platform/Exceptions.h"

namespace korvel {

namespace {

TSaveFileAsker& Asker() {
  static TSaveFileAsker asker;
  return asker;
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw Exception(QStringLiteral("Cannot save %1: %2")
                      .arg(QDir::toNativeSeparators(path), reason)
                      .toStdString());
}

}  // namespace

QString AskSaveFileName(QWidget* Parent, const QString& Caption, const QString& DefaultName,
                        const QString& Filters) {
  if (const TSaveFileAsker& asker = Asker()) return asker(Caption, DefaultName, Filters);
  return QFileDialog::getSaveFileName(Parent, Caption, DefaultName, Filters);
}

TSaveFileAsker SetSaveFileAsker(TSaveFileAsker Asker_) {
  return std::exchange(Asker(), std::move(Asker_));
}

void SaveFileAtomically(const QString& Path, const std::function<bool(QIODevice&)>& Write) {
  QSaveFile file(Path);
  // Unbuffered: a buffered write that the system cuts short (a full disk, a
  // file size limit) is dropped without a word, and commit then succeeds.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(Path, file.errorString());
  if (!Write(file)) {
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("write error");
    file.cancelWriting();
    Fail(Path, reason);
  }
  if (!file.commit()) Fail(Path, file.errorString());
}

}  // namespace korvel

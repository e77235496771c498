#include "ui/SaveFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <utility>

#include "platform/Exceptions.h"

namespace korvel {

namespace {

TSaveFileAsker& Asker() {
  static TSaveFileAsker asker;
  return asker;
}

QString& LastFolder() {
  static QString folder;
  return folder;
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw Exception(QStringLiteral("Cannot save %1: %2")
                      .arg(QDir::toNativeSeparators(path), reason)
                      .toStdString());
}

}  // namespace

QString AskSaveFileName(QWidget* Parent, const QString& Caption, const QString& DefaultName,
                        const QString& Filters, QString* SelectedFilter) {
  QString filter = Filters.section(QStringLiteral(";;"), 0, 0);
  QString path;
  if (const TSaveFileAsker& asker = Asker())
    path = asker(Caption, DefaultName, Filters);
  else
    path = QFileDialog::getSaveFileName(Parent, Caption, QDir(SaveFolder()).filePath(DefaultName),
                                        Filters, &filter);
  if (SelectedFilter) *SelectedFilter = filter;
  if (!path.isEmpty()) LastFolder() = QFileInfo(path).absolutePath();
  return path;
}

QString SaveFolder() {
  return LastFolder().isEmpty() ? QDir::currentPath() : LastFolder();
}

QString WithFilterExtension(const QString& Path, const QString& Filter, const QStringList& Known) {
  if (Known.contains(QFileInfo(Path).suffix(), Qt::CaseInsensitive)) return Path;
  static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
  const QRegularExpressionMatch match = pattern.match(Filter);
  return match.hasMatch() ? Path + '.' + match.captured(1) : Path;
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

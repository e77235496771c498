#include "ui/SaveFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Exceptions.h"
#include "ui/Application.h"

namespace korvel {

namespace {

TSaveFileAsker& Asker() {
  static TSaveFileAsker asker;
  return asker;
}

TReplaceAsker& ReplaceAsker() {
  static TReplaceAsker asker;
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

[[noreturn]] void FailErrno(const QString& path, int error) {
  Fail(path, QString::fromLocal8Bit(std::strerror(error)));
}

bool AskReplace(QWidget* parent, const QString& path) {
  if (const TReplaceAsker& asker = ReplaceAsker()) return asker(path);
  const QString text = QObject::tr("%1 already exists.\nDo you want to replace it?")
                           .arg(QDir::toNativeSeparators(path));
  return QMessageBox::question(parent, ProgramTitle(), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// Closes a descriptor on every way out unless released.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Closes now; the error of close, or 0.
  int Close() {
    const int fd = std::exchange(FFd, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int FFd;
};

// Writes all of bytes; the error, or 0. A descriptor opened without
// blocking waits for room up to a while, so that a FIFO nobody empties
// cannot hang the window.
int WriteAll(int fd, const QByteArray& bytes) {
  constexpr int kWaitMs = 10000;
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
    if (n > 0) {
      at += n;
      left -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      const int ready = ::poll(&wait, 1, kWaitMs);
      if (ready > 0) continue;
      if (ready < 0 && errno == EINTR) continue;
      return ready == 0 ? ETIMEDOUT : errno;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

// A file of one folder's that is not there yet, made empty and private to
// this write; its name starts with a dot, so that file lists pass it over.
std::pair<int, QByteArray> CreateTemporary(const QString& path) {
  const QFileInfo info(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(info.fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
    const QByteArray native = QFile::encodeName(info.dir().filePath(name));
    // 0666 less the user's umask, as any new file of the user's.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, native};
    if (errno != EEXIST) return {-1, {}};
  }
  errno = EEXIST;
  return {-1, {}};
}

void ReplaceWhole(const QString& path, const QByteArray& native, const struct stat* old,
                  const QByteArray& bytes) {
  const auto [fd, temporary] = CreateTemporary(path);
  if (fd < 0) FailErrno(path, errno);
  TFd file(fd);
  int error = WriteAll(fd, bytes);
  // A file replaced keeps who may read and write it.
  if (!error && old && S_ISREG(old->st_mode) && ::fchmod(fd, old->st_mode & 07777) != 0)
    error = errno;
  if (!error && ::fsync(fd) != 0) error = errno;
  const int closeError = file.Close();
  if (!error) error = closeError;
  // rename replaces a link itself, not what it points to.
  if (!error && ::rename(temporary.constData(), native.constData()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.constData());
    FailErrno(path, error);
  }
}

// Into a device or a FIFO as it is: renaming over it would put a regular
// file in its place (and, for a device, take the device away).
void WriteInPlace(const QString& path, const QByteArray& native, const QByteArray& bytes) {
  const int fd =
      ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) Fail(path, QObject::tr("no program is reading from it"));
    FailErrno(path, errno);
  }
  TFd file(fd);
  struct stat now {};
  if (::fstat(fd, &now) != 0) FailErrno(path, errno);
  // Replaced by a regular file since it was looked at: not written without
  // being truncated, the whole write starts over.
  if (S_ISREG(now.st_mode)) {
    file.Close();
    ReplaceWhole(path, native, &now, bytes);
    return;
  }
  if (const int error = WriteAll(fd, bytes)) FailErrno(path, error);
  if (const int error = file.Close()) FailErrno(path, error);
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

QString AskSaveFilePath(QWidget* Parent, const QString& Caption, const QString& DefaultName,
                        const QString& Filters, const QStringList& Known) {
  QString filter;
  const QString chosen = AskSaveFileName(Parent, Caption, DefaultName, Filters, &filter);
  if (chosen.isEmpty()) return {};
  QString path = chosen;
  if (!Known.isEmpty() || QFileInfo(chosen).suffix().isEmpty())
    path = WithFilterExtension(chosen, filter, Known);
  const QFileInfo written(path);
  // A link that points nowhere is there too: it would be replaced.
  if (path != chosen && (written.exists() || written.isSymLink()) && !AskReplace(Parent, path))
    return {};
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

TReplaceAsker SetReplaceAsker(TReplaceAsker Asker_) {
  return std::exchange(ReplaceAsker(), std::move(Asker_));
}

void SaveUserFile(const QString& Path, const QByteArray& Bytes) {
  const QByteArray native = QFile::encodeName(Path);
  struct stat old {};
  if (::lstat(native.constData(), &old) != 0) {
    if (errno != ENOENT) FailErrno(Path, errno);
    ReplaceWhole(Path, native, nullptr, Bytes);
    return;
  }
  if (S_ISDIR(old.st_mode)) FailErrno(Path, EISDIR);
  // A file the user may not write is not replaced behind its back either.
  if (S_ISREG(old.st_mode) && ::access(native.constData(), W_OK) != 0) FailErrno(Path, errno);
  if (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)) {
    ReplaceWhole(Path, native, &old, Bytes);
    return;
  }
  WriteInPlace(Path, native, Bytes);
}

void SaveUserFile(const QString& Path, const std::function<bool(QIODevice&)>& Write) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!Write(buffer)) Fail(Path, QObject::tr("the data could not be written"));
  SaveUserFile(Path, buffer.data());
}

}  // namespace korvel

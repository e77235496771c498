/*
 * Builds the sentences that explain unreadable input and failed calculations. A failure is first
 * reduced to its message text, and that text then selects a usual cause to append, with numbers
 * and sizes written in the default locale.
 */
#include "ui/CalcNotes.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

#include "platform/FailureMessage.h"
#include "pricing/LatticeMemory.h"

namespace korvel {

namespace {

QString tr(const char* text) {
  return QCoreApplication::translate("CalcNotes", text);
}

// Long pasted texts would push the rest of the line out of the window.
constexpr int kShownTextLength = 40;

QString Shortened(const QString& text) {
  if (text.size() <= kShownTextLength) return text;
  // The ellipsis counts towards the limit: 41 characters become 39 plus the ellipsis, 40 in all.
  return text.left(kShownTextLength - 1) + QChar(0x2026);
}

QString Bytes(uint64_t bytes) {
  // The cap keeps a count above the signed range from turning negative in the cast.
  return QLocale().formattedDataSize(static_cast<qint64>(std::min<uint64_t>(bytes, INT64_MAX)));
}

}  // namespace

QString UnreadableNote(const QString& Label, const QString& Text, bool Count, char Separator) {
  const QString quoted = QStringLiteral("\"%1\"").arg(Shortened(Text));
  // Both values go in through one arg call, so a "%1" typed by the user is not taken for a
  // placeholder.
  if (Count) return tr("%1: %2 is not a whole number; 1 was used.").arg(Label, quoted);
  return tr("%1: %2 is not a number (decimal mark \"%3\"); 1 was used.")
      .arg(Label, quoted, QString(QChar::fromLatin1(Separator)));
}

QString FailureNote(std::exception_ptr Failure, int32_t Periods) {
  const std::optional<std::string> message = FailureMessage(Failure);
  if (!message) return tr("Calculate was cancelled.");
  const QString text = QString::fromStdString(*message);
  QString cause;
  // Causes are found by exact comparison, so these strings must match the message texts letter for
  // letter; an unmatched message is shown without a cause.
  if (*message == "Invalid floating point operation") {
    cause =
        tr("This usually means a maturity, volatility or period count that is zero or "
           "negative.");
  } else if (*message == "Floating point division by zero") {
    cause = tr("This usually means a period count of zero.");
  } else if (*message == "Out of memory") {
    // The number of periods that fit is worked out while the note is written, not when the
    // allocation failed.
    cause =
        tr("The lattice of %1 periods needs about %2; about %3 periods fit in the memory "
           "available now.")
            .arg(QLocale().toString(Periods), Bytes(static_cast<uint64_t>(LatticeBytes(Periods))),
                 QLocale().toString(MostPeriodsThatFit()));
  } else if (*message == "Floating point overflow") {
    cause = tr("This usually means an input so large that a price leaves the range of numbers.");
  } else if (*message == "Range check error") {
    cause = tr("This usually means a period count too large for the lattice.");
  }
  QString note = tr("Calculate failed: %1").arg(text);
  // Ends the message before the cause follows, without doubling a stop it already has.
  if (!note.endsWith('.')) note += '.';
  return cause.isEmpty() ? note : note + ' ' + cause;
}

}  // namespace korvel

#include "ui/CalcNotes.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

#include "platform/FailureMessage.h"
#include "pricing/Binomial.h"

namespace korvel {

namespace {

QString tr(const char* text) {
  return QCoreApplication::translate("CalcNotes", text);
}

// Long pasted texts would push the rest of the line out of the window.
constexpr int kShownTextLength = 40;

QString Shortened(const QString& text) {
  if (text.size() <= kShownTextLength) return text;
  return text.left(kShownTextLength - 1) + QChar(0x2026);
}

QString Bytes(uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(std::min<uint64_t>(bytes, INT64_MAX)));
}

}  // namespace

QString UnreadableNote(const QString& Label, const QString& Text, bool Count, char Separator) {
  const QString quoted = QStringLiteral("\"%1\"").arg(Shortened(Text));
  if (Count) return tr("%1: %2 is not a whole number; 1 was used.").arg(Label, quoted);
  return tr("%1: %2 is not a number (decimal mark \"%3\"); 1 was used.")
      .arg(Label, quoted, QString(QChar::fromLatin1(Separator)));
}

uint64_t LatticeBytes(int32_t Periods) {
  // The American valuation keeps about 1.4 n sqrt(n) doubles.
  const double n = Periods > 0 ? double(Periods) : 0.0;
  return static_cast<uint64_t>(1.4 * n * std::sqrt(n) * sizeof(double));
}

int32_t PeriodsThatFit() {
  // The pricer's own check decides; set-ups allocate nothing.
  TBinomial probe;
  const auto fits = [&probe](int32_t periods) {
    try {
      probe.SetParams(20, 20, 0.3, 0.05, 0.25, 0.05, periods, 0);
      probe.CheckSizes();
      return true;
    } catch (...) {
      return false;
    }
  };
  int32_t low = 0;
  int32_t high = INT32_MAX;
  if (fits(high)) return high;
  while (high - low > 1) {
    const int32_t mid = low + (high - low) / 2;
    (fits(mid) ? low : high) = mid;
  }
  return low;
}

QString FailureNote(std::exception_ptr Failure, int32_t Periods) {
  const std::optional<std::string> message = FailureMessage(Failure);
  if (!message) return tr("Calculate was cancelled.");
  const QString text = QString::fromStdString(*message);
  QString cause;
  if (*message == "Invalid floating point operation") {
    cause =
        tr("This usually means a maturity, volatility or period count that is zero or "
           "negative.");
  } else if (*message == "Floating point division by zero") {
    cause = tr("This usually means a period count of zero.");
  } else if (*message == "Out of memory") {
    cause = tr("The lattice of %1 periods needs about %2; about %3 periods fit in the memory "
               "available now.")
                .arg(QLocale().toString(Periods), Bytes(LatticeBytes(Periods)),
                     QLocale().toString(PeriodsThatFit()));
  } else if (*message == "Floating point overflow") {
    cause = tr("This usually means an input so large that a price leaves the range of numbers.");
  } else if (*message == "Range check error") {
    cause = tr("This usually means a period count too large for the lattice.");
  }
  QString note = tr("Calculate failed: %1").arg(text);
  if (!note.endsWith('.')) note += '.';
  return cause.isEmpty() ? note : note + ' ' + cause;
}

}  // namespace korvel

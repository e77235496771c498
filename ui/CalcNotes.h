#pragma once
// The line on the Calc page below the results: what Calculate could not read,
// whether the prices shown belong to the inputs, and what usually causes the
// message of a failed Calculate.

#include <QString>
#include <cstdint>
#include <exception>

namespace korvel {

// One box whose text did not convert: `Label: "text" is not a number
// (decimal mark "."); 1 was used.` Label is the box's label without its
// mnemonic and colon; a long text is shortened.
QString UnreadableNote(const QString& Label, const QString& Text, bool Count, char Separator);

// What a failed or cancelled Calculate adds to the line: its message and,
// for the messages that have one, their usual cause. Periods is the period
// count that Calculate read (for the memory a lattice needs).
QString FailureNote(std::exception_ptr Failure, int32_t Periods);

}  // namespace korvel

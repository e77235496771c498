#pragma once
// Files the user keeps: the save dialog that asks for one, and the write
// that either replaces it whole or leaves it as it was.

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QWidget;

namespace korvel {

// Asks for a file to save to: the standard save dialog, with DefaultName in
// the folder of the last file chosen in this run (at first the working
// folder) and Filters as its file types; SelectedFilter, when given, gets the
// file type the user chose (the first one when the dialog is replaced). An
// empty text means the user cancelled.
QString AskSaveFileName(QWidget* Parent, const QString& Caption, const QString& DefaultName,
                        const QString& Filters, QString* SelectedFilter = nullptr);

// The folder the next save dialog starts in.
QString SaveFolder();

// Path as it is when its extension is one of Known (compared without case),
// else with the first extension of Filter ("PNG image (*.png)") added.
QString WithFilterExtension(const QString& Path, const QString& Filter, const QStringList& Known);

// Replaces the dialog (tests answer it); an empty function restores it.
// Returns the previous one.
using TSaveFileAsker = std::function<QString(const QString& Caption, const QString& DefaultName,
                                             const QString& Filters)>;
TSaveFileAsker SetSaveFileAsker(TSaveFileAsker Asker);

// Writes Path through Write (false: the write failed) into a temporary file
// that replaces Path only when everything was written, so that a failure
// leaves an existing file as it was. A failure throws the system's message.
void SaveFileAtomically(const QString& Path, const std::function<bool(QIODevice&)>& Write);

}  // namespace korvel

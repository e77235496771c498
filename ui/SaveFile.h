#pragma once
// Files the user keeps: the save dialog that asks for one, and the write
// that puts it where the user chose.

#include <QByteArray>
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

// The file a save actually writes: AskSaveFileName, then the chosen file
// type's extension added as WithFilterExtension does (with Known empty, only
// to a name that has no extension at all). When that made a name of a file
// that exists, the user is asked whether to replace it, since the dialog
// asked about another name. Empty: the user cancelled.
QString AskSaveFilePath(QWidget* Parent, const QString& Caption, const QString& DefaultName,
                        const QString& Filters, const QStringList& Known);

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

// Replaces the question whether to replace an existing file (true: replace
// it); an empty function restores the message box. Returns the previous one.
using TReplaceAsker = std::function<bool(const QString& Path)>;
TReplaceAsker SetReplaceAsker(TReplaceAsker Asker);

// Puts Bytes at Path:
// - Where Path is a regular file, a symbolic link or nothing yet, the bytes
//   go into a new file in the same folder that is renamed to Path once all
//   of them are on the disk, so a failure leaves an existing file as it was.
//   A link is replaced itself, never the file it points to: the new file is
//   where the user chose, and nothing elsewhere changes. A file replaced
//   keeps its permissions.
// - Where Path is a device or a FIFO, the bytes are written into it, which
//   stays what it is. A FIFO that no program reads fails at once.
// A failure throws "Cannot save <path>: <the system's reason>".
void SaveUserFile(const QString& Path, const QByteArray& Bytes);

// The same, with the bytes that Write puts into a buffer (false: it failed).
void SaveUserFile(const QString& Path, const std::function<bool(QIODevice&)>& Write);

}  // namespace korvel

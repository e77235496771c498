#pragma once
// What assistive technology is told about two kinds of control that Qt's
// own accessibility describes wrongly: a label that opens a web page (a link
// that can be pressed, not static text) and a read-only text to be read (a
// document, not an edit box).

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace korvel {

// Press (the action a screen reader offers for a link) runs Press, which
// must report its own failures (RunHandler). Before the label's accessible
// interface is first asked for.
void MarkAsLink(QLabel& Label, std::function<void()> Press);

// A document: its text read, caret and selection followed, not editable.
// Before the text's accessible interface is first asked for.
void MarkAsDocument(QPlainTextEdit& Text);

}  // namespace korvel

/*
 * Replaces the accessible interface Qt would give to marked labels and plain text edits. Marking
 * stores a role name in a dynamic property and drops an interface already made with another role;
 * when Qt next asks for one, the factory reads the property and builds the matching class. A
 * link's callback travels as a child object of the label and is looked up when the press action
 * arrives. The document interface keeps no text state: its answers come from the edit's current
 * cursor and document.
 */
#include "ui/AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

namespace korvel {

namespace {

// The property that marks a control, and the press of a link, kept with it.
constexpr const char* kRoleProperty = "korvelAccessibleRole";

// Being a child of the label, it is destroyed with it, so the callback lives exactly as long as
// the control.
class TLinkPress : public QObject {
 public:
  TLinkPress(QObject* parent, std::function<void()> press)
      : QObject(parent), Press(std::move(press)) {}
  std::function<void()> Press;
};

class TLinkAccessible final : public QAccessibleWidget {
 public:
  explicit TLinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    // A label with no accessible name of its own is announced by its visible text.
    if (t == QAccessible::Name && own.isEmpty()) return static_cast<QLabel*>(widget())->text();
    return own;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = true;
    return s;
  }
  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    // Actions other than the press keep the base class's handling; a press on a disabled label
    // does nothing.
    if (action != pressAction()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    if (!widget()->isEnabled()) return;
    // Not findChild: without a meta-object of its own it would match any.
    for (QObject* child : widget()->children())
      if (const auto* press = dynamic_cast<TLinkPress*>(child)) press->Press();
  }
  // Only tells assistive technology which key presses the link; no key event is handled here.
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction()) return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(action);
  }
};

// Offsets here are character positions in the document, from 0 up to characterCount(), which is
// the caret's place after the last character.
class TDocumentAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TDocumentAccessible(QPlainTextEdit* text)
      : QAccessibleWidget(text, QAccessible::Document) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast to the text base comes before the conversion to void*: with two bases their
    // addresses differ, and the caller casts the pointer straight back to
    // QAccessibleTextInterface.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    const QTextCursor c = Edit()->textCursor();
    // The edit has at most one selection, so any index but 0, or no selection, yields the empty
    // range 0 to 0.
    const bool any = selectionIndex == 0 && c.hasSelection();
    *startOffset = any ? c.selectionStart() : 0;
    *endOffset = any ? c.selectionEnd() : 0;
  }
  int selectionCount() const override { return Edit()->textCursor().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex != 0) return;
    QTextCursor c = Edit()->textCursor();
    c.clearSelection();
    Edit()->setTextCursor(c);
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    QTextCursor c = Edit()->textCursor();
    // The anchor goes to the start and the caret to the end, so an end before the start selects
    // backwards.
    c.setPosition(Clamp(startOffset));
    c.setPosition(Clamp(endOffset), QTextCursor::KeepAnchor);
    Edit()->setTextCursor(c);
  }
  int cursorPosition() const override { return Edit()->textCursor().position(); }
  void setCursorPosition(int position) override {
    QTextCursor c = Edit()->textCursor();
    c.setPosition(Clamp(position));
    Edit()->setTextCursor(c);
  }
  // Declaring the range overload below would hide the inherited text(Text), so it is repeated
  // here.
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  QString text(int startOffset, int endOffset) const override {
    const QString all = Edit()->toPlainText();
    // The start is clamped first because it is the lower bound for the end. With 10 characters, 8
    // to 20 becomes 8 to 10 and gives two characters; a reversed range gives an empty string.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
  }
  // QTextDocument also counts its closing paragraph separator: "abc" counts as 4 and an empty
  // document as 1, hence the subtraction.
  int characterCount() const override { return Edit()->document()->characterCount() - 1; }
  QRect characterRect(int offset) const override {
    QTextCursor c(Edit()->document());
    c.setPosition(Clamp(offset));
    // The caret's rectangle supplies position and height, the font the width; a line break or the
    // end of the text gets one pixel. The result is moved from viewport to screen coordinates.
    QRect r = Edit()->cursorRect(c);
    const QString s = text(offset, offset + 1);
    r.setWidth(s.isEmpty() || s == "\n" ? 1 : Edit()->fontMetrics().horizontalAdvance(s));
    return r.translated(Edit()->viewport()->mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Edit()->viewport()->mapFromGlobal(point);
    // A point outside the visible text area has no offset, which -1 reports; inside it, the
    // nearest caret position is returned.
    if (!Edit()->viewport()->rect().contains(local)) return -1;
    return Edit()->cursorForPosition(local).position();
  }
  void scrollToSubstring(int startIndex, int) override {
    // Scrolls by moving the caret to the start of the range, which also drops the current
    // selection.
    QTextCursor c = Edit()->textCursor();
    c.setPosition(Clamp(startIndex));
    Edit()->setTextCursor(c);
    Edit()->ensureCursorVisible();
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = offset;
    *endOffset = offset;
    return {};
  }

 private:
  QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(widget()); }
  // QTextCursor refuses a position outside the document, so offsets from outside are brought into
  // range before they reach it.
  int Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// The property decides, not the class name Qt passes. Null leaves the object to Qt's other
// factories; that covers unmarked widgets, whose property reads as empty, and a mark on the wrong
// kind of widget.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QByteArray role = object->property(kRoleProperty).toByteArray();
  if (role == "link") {
    if (auto* label = qobject_cast<QLabel*>(object)) return new TLinkAccessible(label);
  } else if (role == "document") {
    if (auto* text = qobject_cast<QPlainTextEdit*>(object)) return new TDocumentAccessible(text);
  }
  return nullptr;
}

void InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

// Qt makes a control's interface as soon as something is told about it (a
// change of its text does, while assistive technology listens): one made
// before the mark, with Qt's role, is dropped so that the next is ours.
void Renew(QObject& object, QAccessible::Role role) {
  // The query makes an interface when there is none yet, so the property must already be set and
  // the factory installed: a new one then has the wanted role and stays.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&object);
  if (made && made->role() != role)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void MarkAsLink(QLabel& Label, std::function<void()> Press) {
  InstallFactory();
  Label.setProperty(kRoleProperty, QByteArray("link"));
  new TLinkPress(&Label, std::move(Press));
  Renew(Label, QAccessible::Link);
}

// Changes only what is reported; the edit itself is not made read-only here.
void MarkAsDocument(QPlainTextEdit& Text) {
  InstallFactory();
  Text.setProperty(kRoleProperty, QByteArray("document"));
  Renew(Text, QAccessible::Document);
}

}  // namespace korvel

#pragma once

class QAbstractButton;
class QAccessibleInterface;
class QLabel;
class QObject;
class QString;
class QWidget;

namespace toolkit {

// Gives the client's own controls the roles and states screen readers expect of their kind: windows as
// frames or dialogs, switches as check boxes with their state, lists and tab lists with their rows as
// items or page tabs (selected, focused), named by what the row shows. Once, before any window shows.
void installAccessibleControls();

// Screen readers take `button` for a page tab, selected or not (the accessibility of tab rows made of
// buttons).
void markAsPageTab(QAbstractButton* button, bool selected);

// Screen readers take `card`, a card over a window, for a dialog (an alert where `alert`), named by what
// `title` shows and described by what `text` shows (both its own labels; `text` may be null).
void markAsCard(QWidget* card, QLabel* title, QLabel* text, bool alert = false);

// The interface that installation adds for `object`, or null where the toolkit's own serves.
QAccessibleInterface* accessibleControl(const QString& className, QObject* object);

} // namespace toolkit

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QStringList>

class QAbstractButton;
class QAccessibleInterface;
class QLabel;
class QObject;
class QWidget;
class TableView;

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

// `button` becomes one of a row of choices of which one is on (a filter): screen readers take it for a radio
// button, checked while on. Pressing it turns nothing on by itself: setChoiceOn does. Before its interface
// is first asked for.
void markAsChoice(QAbstractButton* button);
// Screen readers hear the change when it is one.
void setChoiceOn(QAbstractButton* button, bool on);

// Screen readers hear the list row that `view` (a row view or its cell) shows as a section that opens and
// closes, open or not; nullopt: a plain row. A button marked so (before its interface is first asked for)
// is one that shows and hides a section.
void markAsExpandable(QWidget* view, std::optional<bool> expanded);

// Screen readers hear that the section headed by list row `row` opened or closed: its mark, which
// markAsExpandable set as the list reloaded, changed.
void expansionChanged(TableView& table, int row);

// Screen readers take `view` for a named part of its window (a tab's page), which they name as the focus
// enters it.
void markAsPanel(QWidget* view, const QString& name);

// The interface screen readers know the list's row by; null for a row that does not exist or when the
// controls are not installed.
QAccessibleInterface* accessibleRow(TableView& table, int row);
// Drops the interfaces of the list and of its rows; called by the list as it goes, while it is still whole,
// so that nothing (Qt's log of its cache, say) asks a list half destroyed about its rows.
void forgetListAccessible(const TableView* table);

// The interface that installation adds for `object`, or null where the toolkit's own serves.
QAccessibleInterface* accessibleControl(const QString& className, QObject* object);

// Has screen readers speak `message` wherever the focus is (a change of state no focused control shows): a
// notification of the client's shows with it as its name.
void announce(const QString& message);
// Hears every announcement as it goes to screen readers (tests, on a platform with no screen reader to
// reach); an empty listener: none.
void setAnnouncementListener(std::function<void(const QString&)> listener);

// The parts of an announcement as one text, read as sentences ("Title. Text. Page 2 of 4").
QString sentences(const QStringList& parts);

// What `view` shows in words: its showing labels' texts as screen readers read them, in order.
QStringList shownTexts(const QWidget* view);

// Announces what a change leads to once changes pause for `pause`, each change starting the wait afresh:
// a search's result count is heard when typing stops, not at each key. The message is made as it is
// spoken; an empty one says nothing. Nothing is spoken once the announcer is gone.
class PausedAnnouncer {
public:
    explicit PausedAnnouncer(std::chrono::milliseconds pause);
    void changed(std::function<QString()> message);

private:
    std::chrono::milliseconds m_pause;
    std::shared_ptr<std::uint64_t> m_changes = std::make_shared<std::uint64_t>(0);
};

} // namespace toolkit

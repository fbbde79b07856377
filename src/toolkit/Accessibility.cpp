#include "toolkit/Accessibility.h"

#include "platform/Scheduler.h"
#include "platform/UserAction.h"
#include "toolkit/SwitchControl.h"
#include "toolkit/TableView.h"

#include <QAbstractButton>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

namespace toolkit {
namespace {

class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(NSSwitchCustom* control) : QAccessibleWidget(control, QAccessible::CheckBox) {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = control()->on();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            const platform::UserAction persons;
            control()->toggle();
        }
    }

private:
    NSSwitchCustom* control() const { return static_cast<NSSwitchCustom*>(widget()); }
};

constexpr const char* expandedProperty = "accessibleExpanded";
constexpr const char* panelProperty = "accessiblePanel";

// What a row's cell shows, as one name: the row's or its cell's own name where one is set, else the texts
// of its labels.
QString nameOfRowView(const TableRowView* row) {
    if (!row->accessibleName().isEmpty()) {
        return row->accessibleName();
    }
    QStringList texts;
    for (const QWidget* child : row->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(row)) {
            continue;
        }
        if (!child->accessibleName().isEmpty() && child->parentWidget() == row) {
            return child->accessibleName(); // a named cell speaks for itself
        }
        if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts.join(QStringLiteral(", "));
}

QAccessible::Role rowRole(const TableView* table) {
    return table && table->selectionFollowsFocus() ? QAccessible::PageTab : QAccessible::ListItem;
}

// One row of a list, by its number, whichever widgets show it now: the list's interface keeps one for
// each row, so the source of a focus event still answers when a screen reader asks about it, after the
// row's widgets went to another row or were deleted by a reload. Out of view it has no widgets, and so
// no name and no children.
class ListRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ListRowAccessible(TableView* table, int row) : m_table(table), m_row(row) {}
    // The list is going: from now on the row is invalid and asks it nothing.
    void forgetList() { m_table = nullptr; }

    bool isValid() const override { return m_table && m_row < m_table->numberOfRows(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        const QWidget* window = m_table ? m_table->window() : nullptr;
        return window ? window->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_table); }
    int childCount() const override {
        const QAccessibleInterface* shown = shownRow();
        return shown ? shown->childCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        const QAccessibleInterface* shown = shownRow();
        return shown ? shown->child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessibleInterface* shown = shownRow();
        return shown ? shown->indexOfChild(child) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QAccessibleInterface* shown = shownRow();
        return shown ? shown->childAt(x, y) : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        const TableRowView* row = rowView();
        return row && kind == QAccessible::Name ? nameOfRowView(row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!m_table) {
            return {};
        }
        const QRect rect = m_table->rectOfRow(m_row);
        return QRect(m_table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    QAccessible::Role role() const override { return rowRole(m_table); }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!m_table) {
            state.invalid = true;
            return state;
        }
        const TableRowView* row = rowView();
        state.invisible = !row || !row->isVisible();
        state.offscreen = state.invisible;
        state.disabled = !m_table->isEnabled();
        state.selectable = true;
        state.selected = m_table->selectedRow() == m_row || (row && row->isSelected());
        state.focusable = m_table->focusPolicy() != Qt::NoFocus;
        state.focused = m_table->hasFocus() && m_table->currentRow() == m_row;
        if (const QVariant expanded = row ? expandedMark(row) : QVariant(); expanded.isValid()) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid()) {
            const platform::UserAction persons;
            m_table->setCurrentRow(m_row);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(m_table, &press);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TableRowView* rowView() const { return m_table ? m_table->rowViewAtRow(m_row) : nullptr; }
    QAccessibleInterface* shownRow() const {
        TableRowView* row = rowView();
        return row ? QAccessible::queryAccessibleInterface(row) : nullptr;
    }
    // The row's or its cell's expandable mark, as markAsExpandable left it.
    static QVariant expandedMark(const TableRowView* row) {
        if (const QVariant own = row->property(expandedProperty); own.isValid()) {
            return own;
        }
        for (const QObject* child : row->children()) {
            if (const QVariant mark = child->property(expandedProperty); mark.isValid()) {
                return mark;
            }
        }
        return {};
    }

    QPointer<TableView> m_table;
    int m_row;
};

// A list: its children are its rows, in order, so a row's place in the list is its number; then the
// scroll bar, while the list scrolls.
class TableAccessible : public QAccessibleWidget {
public:
    explicit TableAccessible(TableView* table)
        : QAccessibleWidget(table, rowRole(table) == QAccessible::PageTab ? QAccessible::PageTabList
                                                                          : QAccessible::List) {
        made()[table] = this;
    }
    ~TableAccessible() override {
        std::erase_if(made(), [this](const auto& entry) { return entry.second == this; });
        for (const auto& [row, id] : m_rows) {
            // Gone already when the whole cache goes.
            if (auto* kept = static_cast<ListRowAccessible*>(QAccessible::accessibleInterface(id))) {
                kept->forgetList();
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    // The interface of each list that has one, to drop it while the list is still whole.
    static std::map<const TableView*, TableAccessible*>& made() {
        static std::map<const TableView*, TableAccessible*> lists;
        return lists;
    }

    QAccessible::Role role() const override {
        return rowRole(table()) == QAccessible::PageTab ? QAccessible::PageTabList : QAccessible::List;
    }
    int childCount() const override { return table()->numberOfRows() + (scrollBar() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        const int rows = table()->numberOfRows();
        if (index >= 0 && index < rows) {
            return row(index);
        }
        QWidget* bar = index == rows ? scrollBar() : nullptr;
        return bar ? QAccessible::queryAccessibleInterface(bar) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) {
            return -1;
        }
        if (const auto* rowView = qobject_cast<const TableRowView*>(child->object())) {
            return rowView->tableView() == table() ? rowView->row() : -1;
        }
        if (child->object() && child->object() == scrollBar()) {
            return table()->numberOfRows();
        }
        for (const auto& [row, id] : m_rows) {
            if (QAccessible::accessibleInterface(id) == child) {
                return row < table()->numberOfRows() ? row : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = table()->viewport()->mapFromGlobal(QPoint(x, y));
        const int at = table()->rowAtPoint(point);
        if (at >= 0 && table()->viewport()->rect().contains(point)) {
            return row(at);
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    TableView* table() const { return static_cast<TableView*>(widget()); }
    QScrollBar* scrollBar() const {
        QScrollBar* bar = table()->verticalScrollBar();
        return bar && bar->isVisible() ? bar : nullptr;
    }
    // Made once for each row number and kept while the list lives: the row's id is what screen readers hold.
    QAccessibleInterface* row(int index) const {
        if (const auto known = m_rows.find(index); known != m_rows.end()) {
            if (QAccessibleInterface* kept = QAccessible::accessibleInterface(known->second)) {
                return kept;
            }
        }
        auto* made = new ListRowAccessible(table(), index);
        m_rows[index] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    mutable std::map<int, QAccessible::Id> m_rows;
};

// A row's widget, which shows one row now and may show another later: it stands for the row it shows, so
// that what lies in it (reached through it) finds the list above it.
class RowViewAccessible : public QAccessibleWidget {
public:
    explicit RowViewAccessible(TableRowView* row) : QAccessibleWidget(row, rowRole(row->tableView())) {}

    QAccessible::Role role() const override { return rowRole(rowView()->tableView()); }
    QAccessibleInterface* parent() const override {
        TableView* table = rowView()->tableView();
        return table ? QAccessible::queryAccessibleInterface(table) : QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? nameOfRowView(rowView()) : QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        const QAccessibleInterface* item = listRow();
        return item ? item->state() : QAccessibleWidget::state();
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (QAccessibleInterface* item = listRow(); item && item->actionInterface()) {
            item->actionInterface()->doAction(action);
        }
    }

private:
    TableRowView* rowView() const { return static_cast<TableRowView*>(widget()); }
    QAccessibleInterface* listRow() const {
        TableView* table = rowView()->tableView();
        QAccessibleInterface* list = table ? QAccessible::queryAccessibleInterface(table) : nullptr;
        return list && rowView()->row() >= 0 ? list->child(rowView()->row()) : nullptr;
    }
};

constexpr const char* pageTabProperty = "pageTabSelected";

class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text kind) const override {
        const auto* button = static_cast<QAbstractButton*>(widget());
        if (kind == QAccessible::Name && button->accessibleName().isEmpty()) {
            return button->text();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = widget()->property(pageTabProperty).toBool();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            const platform::UserAction persons;
            static_cast<QAbstractButton*>(widget())->click();
        }
    }
};

// A push button without a menu, read as Qt reads one. A screen reader's press clicks it at once, as the
// person's own action: Qt's animated click comes a moment after the press's handling, unmarked, and a window
// it opened would leave the keyboard where it was.
class PushButtonAccessible : public QAccessibleWidget {
public:
    explicit PushButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::Role role() const override {
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
            if (const QString shown = QString(button()->text()).replace(mnemonic, QStringLiteral("\\1"));
                !shown.isEmpty()) {
                return shown;
            }
        }
        if (kind == QAccessible::Accelerator && button()->isDefault()) {
            return QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        state.defaultButton = button()->isDefault();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) {
            return;
        }
        const platform::UserAction persons;
        if (action == pressAction()) {
            button()->click();
        } else if (action == toggleAction()) {
            button()->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == pressAction() ? QStringList{button()->shortcut().toString()} : QStringList{};
    }

private:
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

constexpr const char* cardRoleProperty = "accessibleCardRole";
constexpr const char* cardTitleProperty = "accessibleCardTitle";
constexpr const char* cardTextProperty = "accessibleCardText";

std::optional<QAccessible::Role> cardRole(const QWidget* view) {
    const QVariant role = view->property(cardRoleProperty);
    return role.isValid() ? std::optional(static_cast<QAccessible::Role>(role.toInt())) : std::nullopt;
}

// A card's name or description: what its label shows (as the label itself reads), nothing while the
// label is hidden. The label is found among the card's own, so a deleted one is never followed.
std::optional<QString> cardText(const QWidget* view, QAccessible::Text kind) {
    const char* property = kind == QAccessible::Name          ? cardTitleProperty
                           : kind == QAccessible::Description ? cardTextProperty
                                                              : nullptr;
    if (!property || !cardRole(view) || (kind == QAccessible::Name && !view->accessibleName().isEmpty())) {
        return std::nullopt;
    }
    const auto* named = view->property(property).value<QObject*>();
    const QList<QLabel*> labels = view->findChildren<QLabel*>();
    const auto label = std::find(labels.begin(), labels.end(), named);
    if (!named || label == labels.end() || !(*label)->isVisibleTo(view)) {
        return QString();
    }
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(*label);
    return shown ? shown->text(QAccessible::Name) : (*label)->text();
}

constexpr const char* choiceProperty = "accessibleChoiceOn";

// One of a row of choices with one on: a radio button, checked while on. Named and pressed as a page tab is.
class ChoiceAccessible : public PageTabAccessible {
public:
    explicit ChoiceAccessible(QAbstractButton* button) : PageTabAccessible(button) {}

    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = widget()->property(choiceProperty).toBool();
        return state;
    }
};

// A button that shows or hides a section: expanded while the section shows.
class ExpanderAccessible : public PageTabAccessible {
public:
    explicit ExpanderAccessible(QAbstractButton* button) : PageTabAccessible(button) {}

    QAccessible::Role role() const override { return QAccessible::PushButton; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = widget()->property(expandedProperty).toBool();
        state.collapsed = !state.expanded;
        return state;
    }
};

// A plain view of the client's own (no Qt control beneath it): a frame or a dialog while it is a window,
// as a plain view otherwise. Asked each time, since an interface made while a view was still parentless
// (changes announced as it was built) is kept once the view is put into a window.
class ViewAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::Role role() const override {
        const QWidget* view = widget();
        if (const std::optional<QAccessible::Role> card = cardRole(view)) {
            return *card;
        }
        if (!view->isWindow()) {
            return view->property(panelProperty).toBool() ? QAccessible::Pane : QAccessible::Client;
        }
        const bool modal = view->windowModality() != Qt::NonModal || view->windowType() == Qt::Dialog;
        return modal ? QAccessible::Dialog : QAccessible::Window;
    }
    QString text(QAccessible::Text kind) const override {
        return cardText(widget(), kind).value_or(QAccessibleWidget::text(kind));
    }
};

// Whether no Qt control lies beneath `object`'s class, to give it an interface of its own.
bool isPlainView(const QObject* object) {
    static const char* const controls[] = {
        "QFrame",      "QAbstractButton", "QLineEdit",        "QDialog",          "QMenu",
        "QMenuBar",    "QComboBox",       "QAbstractSlider",  "QAbstractSpinBox", "QProgressBar",
        "QTabBar",     "QTabWidget",      "QToolBar",         "QStatusBar",       "QMainWindow",
        "QGroupBox",   "QDockWidget",     "QDialogButtonBox", "QSizeGrip",        "QRubberBand",
        "QFocusFrame", "QCalendarWidget", "QSplitterHandle"};
    return std::none_of(std::begin(controls), std::end(controls),
                        [object](const char* control) { return object->inherits(control); });
}

} // namespace

QAccessibleInterface* accessibleControl(const QString& className, QObject* object) {
    // Decided once, for the object's own class; its base classes are asked only when this gives nothing.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (auto* control = qobject_cast<NSSwitchCustom*>(widget)) {
        return new SwitchAccessible(control);
    }
    if (auto* row = qobject_cast<TableRowView*>(widget)) {
        return new RowViewAccessible(row);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && button->property(pageTabProperty).isValid()) {
        return new PageTabAccessible(button);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && button->property(choiceProperty).isValid()) {
        return new ChoiceAccessible(button);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && button->property(expandedProperty).isValid()) {
        return new ExpanderAccessible(button);
    }
    if (auto* button = qobject_cast<QPushButton*>(widget); button && !button->menu()) {
        return new PushButtonAccessible(button);
    }
    if (auto* table = qobject_cast<TableView*>(widget)) {
        return new TableAccessible(table);
    }
    if (isPlainView(widget)) {
        return new ViewAccessible(widget);
    }
    return nullptr;
}

void forgetListAccessible(const TableView* table) {
    if (const auto found = TableAccessible::made().find(table); found != TableAccessible::made().end()) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(found->second));
    }
}

QAccessibleInterface* accessibleRow(TableView& table, int row) {
    auto* list = dynamic_cast<TableAccessible*>(QAccessible::queryAccessibleInterface(&table));
    return list && row >= 0 && row < table.numberOfRows() ? list->child(row) : nullptr;
}

void markAsPageTab(QAbstractButton* button, bool selected) {
    const bool changed = button->property(pageTabProperty) != QVariant(selected);
    button->setProperty(pageTabProperty, selected);
    if (changed) {
        QAccessible::State state;
        state.selected = true;
        QAccessibleStateChangeEvent event(button, state);
        QAccessible::updateAccessibility(&event);
    }
}

void markAsCard(QWidget* card, QLabel* title, QLabel* text, bool alert) {
    card->setProperty(cardRoleProperty,
                      static_cast<int>(alert ? QAccessible::AlertMessage : QAccessible::Dialog));
    card->setProperty(cardTitleProperty, QVariant::fromValue<QObject*>(title));
    card->setProperty(cardTextProperty, QVariant::fromValue<QObject*>(text));
}

void markAsExpandable(QWidget* view, std::optional<bool> expanded) {
    view->setProperty(expandedProperty, expanded ? QVariant(*expanded) : QVariant());
}

void markAsChoice(QAbstractButton* button) {
    button->setProperty(choiceProperty, false);
}

void setChoiceOn(QAbstractButton* button, bool on) {
    if (button->property(choiceProperty) == QVariant(on)) {
        return;
    }
    button->setProperty(choiceProperty, on);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

void expansionChanged(TableView& table, int row) {
    QAccessibleInterface* header = accessibleRow(table, row);
    if (!header || !header->state().expandable) {
        return;
    }
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(header, changed);
    QAccessible::updateAccessibility(&event);
    // Qt 6.4's AT-SPI bridge passes on only a few states' changes (checked, active, enabled, focused):
    // said in words as well, the change is heard.
    announce(header->text(QAccessible::Name) +
             (header->state().expanded ? QStringLiteral(", expanded") : QStringLiteral(", collapsed")));
}

void markAsPanel(QWidget* view, const QString& name) {
    view->setProperty(panelProperty, true);
    view->setAccessibleName(name);
}

namespace {

// One announcement: a notification with no window of its own, a child of the application for readers that
// look for its place. Qt 6.4 has no announcement event; a notification that shows is what screen readers
// speak wherever the focus is.
class AnnouncementAccessible : public QAccessibleObject {
public:
    AnnouncementAccessible(QObject* announcement, QString message)
        : QAccessibleObject(announcement), m_message(std::move(message)) {}

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? m_message : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    const QString m_message;
};

std::function<void(const QString&)>& announcementListener() {
    static std::function<void(const QString&)> listener;
    return listener;
}

} // namespace

// Made also while no screen reader listens (the bridge then passes nothing on): announcements are few, and
// the last two kept at most.
void announce(const QString& message) {
    if (message.isEmpty()) {
        return;
    }
    // Each announcement is an object of its own: a reader keeps names it has read, and would speak an
    // earlier message for a notification it knows.
    static QObject* const announcements = new QObject(qApp);
    auto* announcement = new QObject(announcements);
    auto* notification = new AnnouncementAccessible(announcement, message);
    QAccessible::registerAccessibleInterface(notification); // goes with `announcement`
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    // The one before the last goes; a reader may still be reading the last.
    if (const QObjectList kept = announcements->children(); kept.size() > 2) {
        delete kept.front();
    }
    if (announcementListener()) {
        announcementListener()(message);
    }
}

void setAnnouncementListener(std::function<void(const QString&)> listener) {
    announcementListener() = std::move(listener);
}

QString sentences(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
        QString text = part.simplified();
        while (text.endsWith(u'.')) {
            text.chop(1);
        }
        if (!text.isEmpty()) {
            kept << text;
        }
    }
    return kept.join(QStringLiteral(". "));
}

QStringList shownTexts(const QWidget* view) {
    QStringList texts;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(view) || label->text().isEmpty()) {
            continue;
        }
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        texts << (read ? read->text(QAccessible::Name) : label->text());
    }
    return texts;
}

PausedAnnouncer::PausedAnnouncer(std::chrono::milliseconds pause) : m_pause(pause) {}

void PausedAnnouncer::changed(std::function<QString()> message) {
    const std::uint64_t change = ++*m_changes;
    platform::Scheduler::shared().post(
        platform::DispatchQueue::main(),
        [changes = std::weak_ptr(m_changes), change, message = std::move(message)] {
            if (const auto latest = changes.lock(); latest && *latest == change) {
                announce(message());
            }
        },
        m_pause);
}

void installAccessibleControls() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(&accessibleControl);
    }
}

} // namespace toolkit

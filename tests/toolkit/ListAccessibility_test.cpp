#include "toolkit/Accessibility.h"
#include "toolkit/TableView.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Rows that each show a label "Row N"; the row views are the source's own and unnamed (deleted when their
// row leaves, as the sidebar's are), so that a reload leaves none of the widgets that showed a row.
class LabelRows : public TableViewDataSource {
public:
    int rows = 50;
    int numberOfRows(TableView&) override { return rows; }
    QWidget* viewForRow(TableView& table, int row) override {
        auto* cell = static_cast<QLabel*>(table.makeView(QStringLiteral("label")));
        if (!cell) {
            cell = new QLabel;
            cell->setObjectName(QStringLiteral("label"));
        }
        cell->setText(QStringLiteral("Row %1").arg(row));
        return cell;
    }
    TableRowView* rowViewForRow(TableView&, int) override { return new TableRowView; }
};

class ListAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit::installAccessibleControls();
        table.setDataSource(&source);
        table.setAccessibleName(QStringLiteral("Things"));
        table.resize(200, 240); // ten 24-point rows in view
        table.reloadData();
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
        list = QAccessible::queryAccessibleInterface(&table);
        ASSERT_NE(list, nullptr);
    }
    // The row the list's focus events come from (Qt sends them only while a screen reader listens).
    QAccessibleInterface* focusedRow() { return toolkit::accessibleRow(table, table.currentRow()); }
    void press(Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&table, key);
        }
        QCoreApplication::processEvents();
    }

    LabelRows source;
    TableView table;
    QAccessibleInterface* list = nullptr;
};

TEST_F(ListAccessibility, RowsAreTheListsItemsInOrderNamedByWhatTheyShow) {
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_GE(list->childCount(), 50); // and the scroll bar
    QAccessibleInterface* third = list->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->role(), QAccessible::ListItem);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("Row 2"));
    EXPECT_EQ(list->indexOfChild(third), 2);
    EXPECT_EQ(third->parent(), list);
    EXPECT_FALSE(third->state().invisible);
    EXPECT_TRUE(list->child(40)->state().invisible); // out of view
    EXPECT_EQ(list->child(2), third) << "one interface a row";
    // What lies in a row leads back up to it in the list.
    QAccessibleInterface* label = third->child(0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(list->indexOfChild(label->parent()), 2);
    QAccessibleInterface* bar = list->child(50);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Things"));
}

TEST_F(ListAccessibility, TheFocusedRowIsTheCurrentOneAndOutlivesTheWidgetsThatShowedIt) {
    table.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(table.hasFocus());
    QAccessibleInterface* first = focusedRow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list->indexOfChild(first), 0);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Row 0"));
    EXPECT_TRUE(first->state().focused);

    press(Qt::Key_Down, 2);
    QAccessibleInterface* third = focusedRow();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(list->indexOfChild(third), 2);
    EXPECT_TRUE(third->state().focused);
    EXPECT_FALSE(first->state().focused);

    // A reload deletes every row view and a long scroll hands the rest to other rows: the rows stay.
    const QAccessible::Id thirdId = QAccessible::uniqueId(third);
    table.reloadData();
    QCoreApplication::processEvents(); // the deleted row views go
    press(Qt::Key_End);
    ASSERT_EQ(QAccessible::accessibleInterface(thirdId), third);
    EXPECT_TRUE(third->isValid());
    EXPECT_EQ(list->indexOfChild(third), 2);
    EXPECT_FALSE(third->state().focused);
    EXPECT_EQ(focusedRow()->text(QAccessible::Name), QStringLiteral("Row 49"));

    source.rows = 2;
    table.reloadData();
    EXPECT_FALSE(third->isValid()) << "the row is gone";
}

TEST_F(ListAccessibility, RowsSaySelectedAndExpanded) {
    table.selectRow(1);
    QWidget* header = table.viewAtRow(3);
    toolkit::markAsExpandable(header, false);
    const QAccessible::State selected = list->child(1)->state();
    EXPECT_TRUE(selected.selectable && selected.selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    QAccessible::State collapsed = list->child(3)->state();
    EXPECT_TRUE(collapsed.expandable && collapsed.collapsed && !collapsed.expanded);
    toolkit::markAsExpandable(header, true);
    const QAccessible::State expanded = list->child(3)->state();
    EXPECT_TRUE(expanded.expandable && expanded.expanded && !expanded.collapsed);
    toolkit::markAsExpandable(header, std::nullopt);
    EXPECT_FALSE(list->child(3)->state().expandable);
}

TEST_F(ListAccessibility, AListWithNothingToShowIsNoTabStop) {
    const Qt::FocusPolicy policy = table.focusPolicy();
    ASSERT_NE(policy, Qt::NoFocus);
    source.rows = 0;
    table.reloadData();
    EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);
    source.rows = 3;
    table.reloadData();
    EXPECT_EQ(table.focusPolicy(), policy);
    table.resize(200, 0);
    EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);
}

} // namespace

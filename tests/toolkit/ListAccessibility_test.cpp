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

TEST_F(ListAccessibility, RowsAreTheListsItemsInOrderNamedByWhatTheyShowWithTheirStates) {
    QAccessibleInterface* third = list->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->role(), QAccessible::ListItem);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("Row 2"));
    EXPECT_EQ(list->indexOfChild(third), 2);
    EXPECT_EQ(list->indexOfChild(third->child(0)->parent()), 2) << "what lies in a row leads back to it";
    EXPECT_TRUE(list->child(40)->state().invisible);
    ASSERT_EQ(list->childCount(), 51); // and then the scroll bar, named by what it scrolls
    EXPECT_EQ(list->child(50)->text(QAccessible::Name), QStringLiteral("Things"));

    // Their states: selected, and a section's header expandable, open or not.
    table.selectRow(1);
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    QWidget* header = table.viewAtRow(3);
    toolkit::markAsExpandable(header, false);
    const QAccessible::State collapsed = list->child(3)->state();
    EXPECT_TRUE(collapsed.expandable && collapsed.collapsed && !collapsed.expanded);
    toolkit::markAsExpandable(header, true);
    const QAccessible::State expanded = list->child(3)->state();
    EXPECT_TRUE(expanded.expandable && expanded.expanded && !expanded.collapsed);
}

TEST_F(ListAccessibility, TheFocusedRowIsTheCurrentOneAndOutlivesTheWidgetsThatShowedIt) {
    table.setFocus();
    press(Qt::Key_Down, 2);
    QAccessibleInterface* third = focusedRow();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(list->indexOfChild(third), 2);
    EXPECT_TRUE(third->state().focused);
    EXPECT_FALSE(list->child(0)->state().focused);

    // A reload deletes every row view and a long scroll hands the rest to other rows: the row stays.
    const QAccessible::Id id = QAccessible::uniqueId(third);
    table.reloadData();
    press(Qt::Key_End); // and the deleted row views go
    ASSERT_EQ(QAccessible::accessibleInterface(id), third);
    EXPECT_EQ(list->indexOfChild(third), 2);
    EXPECT_FALSE(third->state().focused);
    EXPECT_EQ(focusedRow()->text(QAccessible::Name), QStringLiteral("Row 49"));
    source.rows = 2;
    table.reloadData();
    EXPECT_FALSE(third->isValid()) << "the row is gone";
}

TEST_F(ListAccessibility, AListWithNothingToShowIsNoTabStop) {
    const Qt::FocusPolicy policy = table.focusPolicy();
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

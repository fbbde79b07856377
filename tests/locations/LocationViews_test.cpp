/*
 * Widget tests for the pieces of the locations screen. The filter tab bar and the top bar report
 * taps to one recording delegate. The location cell shows a network item and the favourites of a
 * live model, popovers opened from cell buttons replace one another, and the blurred overlay's
 * text and go-back button follow its state. The helpers build a network item whose title looks
 * like markup and that has no flag, and reduce the bar to the titles of its visible tabs, so a
 * test compares a whole row of tabs at once.
 */
#include "locations/LocationBars.h"
#include "locations/LocationCells.h"
#include "locations/LocationsBluredViewController.h"
#include "locations/LocationsPopups.h"

#include "platform/ManualScheduler.h"
#include "support/FakeRouter.h"
#include "support/Storyboards.h"
#include "toolkit/Accessibility.h"
#include "toolkit/TooltipPopover.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

// One object serves as both delegates; selected keeps every reported filter in order, repeats
// included, and taps keeps the names of the top bar's buttons.
struct RecordingBarDelegate : LocationFilterViewDelegate, LocationTopViewDelegate {
    QList<PDLocationFilterType> selected;
    QStringList taps;
    void filterSelected(PDLocationFilterType filter) override { selected << filter; }
    void settingsTapped() override { taps << QStringLiteral("settings"); }
    void signOutTapped() override { taps << QStringLiteral("signOut"); }
    void goBackTapped() override { taps << QStringLiteral("goBack"); }
};

// The shown tabs as "title" or "title*" for the marked one.
QStringList tabs(const LocationFilterView& bar) {
    // Hidden buttons are skipped, so the list holds only the offered tabs. For example, offering
    // private, public and favorites with public applied gives {"Private", "Public*", "Favorites"}.
    QStringList shown;
    for (FilterButton* button : bar.buttons()) {
        if (!button->isHidden()) {
            shown << button->filterButton()->text() + (button->isMarked() ? QStringLiteral("*") : QString());
        }
    }
    return shown;
}

PDNetworkItemPtr location(const QString& id, PDNetworkKind kind, bool splitTunnel) {
    PDNetworkItem::Data data;
    data.id = id;
    data.kind = kind;
    // The title is wrapped in <b> tags so the cell test can tell whether markup is shown
    // literally.
    data.locationTitle = QStringLiteral("<b>") + id + QStringLiteral("</b>");
    data.isSplitTunnelingEnabled = splitTunnel;
    // The image is built from std::nullopt, so there is no URL and the cell's flag stays null.
    data.flagImage = std::make_shared<PDCacheableImage>(std::nullopt);
    return std::make_shared<PDNetworkItem>(std::move(data));
}

using Filter = PDLocationFilterType;

} // namespace

TEST(LocationFilterViewTest, ShowsOneTabPerOfferedFilterMarksTheAppliedOneAndReportsTaps) {
    // Installed before the bar is built, because the loop below reads each tab's accessible role
    // and checked state.
    toolkit::installAccessibleControls();
    RecordingBarDelegate delegate;
    LocationFilterView bar;
    bar.setDelegate(&delegate);
    bar.configure({Filter::privateNetworks, Filter::publicLocations, Filter::favorites},
                  Filter::publicLocations);
    EXPECT_EQ(tabs(bar), (QStringList{"Private", "Public*", "Favorites"}));
    // The marked tab alone has the selected text colour and a visible bottom view.
    EXPECT_EQ(bar.buttons()[1]->filterButton()->palette().color(QPalette::ButtonText),
              FilterButton::selectedColor());
    EXPECT_FALSE(bar.buttons()[1]->bottomView()->isHidden());
    EXPECT_TRUE(bar.buttons()[0]->bottomView()->isHidden());

    // A tap marks the tab at once and reports it; the marked tab reports again.
    bar.buttons()[2]->filterButton()->click();
    EXPECT_EQ(tabs(bar), (QStringList{"Private", "Public", "Favorites*"}));
    for (FilterButton* button : bar.buttons()) { // screen readers hear which filter is on
        const QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(button->filterButton());
        EXPECT_EQ(tab->role(), QAccessible::RadioButton);
        EXPECT_EQ(tab->state().checked, button->isMarked()) << tab->text(QAccessible::Name).toStdString();
    }
    bar.buttons()[2]->filterButton()->click();
    // The second tap on the already marked Favorites tab is still reported, so favorites appears
    // twice.
    EXPECT_EQ(delegate.selected, (QList<Filter>{Filter::favorites, Filter::favorites}));

    // Public only: one tab; an empty list leaves the tabs; an applied filter not offered marks none.
    bar.configure({Filter::publicLocations}, Filter::publicLocations);
    EXPECT_EQ(tabs(bar), QStringList{"Public*"});
    bar.configure({}, Filter::favorites);
    // An empty offer leaves the last tabs and their mark as they were, even though favorites was
    // passed as applied.
    EXPECT_EQ(tabs(bar), QStringList{"Public*"});
    bar.configure({Filter::privateNetworks, Filter::favorites}, Filter::publicLocations);
    EXPECT_EQ(tabs(bar), (QStringList{"Private", "Favorites"}));

    // More than three: the first three show.
    bar.configure({Filter::favorites, Filter::publicLocations, Filter::privateNetworks, Filter::favorites},
                  Filter::favorites);
    // Of four offered filters only the first three show, so the repeated favorites at the end is
    // dropped.
    EXPECT_EQ(tabs(bar), (QStringList{"Favorites*", "Public", "Private"}));
}

TEST(LocationFilterViewTest, ATabWithoutFilterIgnoresTaps) {
    RecordingBarDelegate delegate;
    LocationFilterView bar;
    bar.setDelegate(&delegate);
    // A bar that was never configured has a first button with no filter, and its tap reports
    // nothing.
    bar.buttons()[0]->filterButton()->click();
    EXPECT_TRUE(delegate.selected.isEmpty());
}

TEST(LocationTopViewTest, EachButtonReachesItsDelegateCallOnce) {
    RecordingBarDelegate delegate;
    LocationTopView bar;
    // A tap before setDelegate is lost, not kept, so taps holds only the two later ones.
    bar.settingsButton()->click(); // no delegate yet: nothing
    bar.setDelegate(&delegate);
    bar.settingsButton()->click();
    bar.goBackButton()->click();
    EXPECT_EQ(delegate.taps, (QStringList{"settings", "goBack"}));
    EXPECT_EQ(bar.goBackButton()->palette().color(QPalette::ButtonText), QColor(QStringLiteral("#F6FAFF")));
}

TEST(LocationCellViewTest, ShowsBadgeStarNameAndSplitTunnellingAsTheLocationSays) {
    platform::ManualScheduler scheduler;
    // The manual scheduler is installed for this test's scope, so timed work runs only when the
    // test advances it.
    platform::ScopedScheduler scope(scheduler);
    LocationCellView cell;
    auto office = location(QStringLiteral("office"), PDNetworkKind::privateNetwork, true);
    cell.configure(office);
    EXPECT_EQ(cell.flagAccessImageView()->property("badge").toString(),
              QStringLiteral("location_badge_private"));
    EXPECT_FALSE(cell.isSplitTunnelButton()->isHidden());
    EXPECT_FALSE(cell.favouriteButton()->isChecked());
    // Names are plain text, never markup.
    EXPECT_EQ(cell.locationTitleField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(cell.title(), QStringLiteral("<b>office</b>"));
    EXPECT_TRUE(cell.flagImage().isNull()) << "no flag URL, no flag";

    auto paris = location(QStringLiteral("paris"), PDNetworkKind::publicLocation, false);
    PDNetworksModel::Content content;
    content.publicLocations = {paris};
    content.favoriteIds = {QStringLiteral("paris")};
    // The model lists paris among its favourites, and configure reads that state; after
    // toggleFavorite, configuring again shows the button unchecked.
    PDNetworksModel model(content);
    cell.configure(paris);
    EXPECT_EQ(cell.flagAccessImageView()->property("badge").toString(),
              QStringLiteral("location_badge_public"));
    EXPECT_TRUE(cell.isSplitTunnelButton()->isHidden());
    EXPECT_TRUE(cell.favouriteButton()->isChecked());
    model.toggleFavorite(paris);
    cell.configure(paris);
    EXPECT_FALSE(cell.favouriteButton()->isChecked());

    // The three looks switch independently.
    cell.select();
    // Selected, hovered and separator are set together, and then selected and hovered are cleared
    // in reverse order, to show that none of them changes another.
    cell.hover();
    cell.hideSeparator();
    EXPECT_FALSE(cell.selectedView()->isHidden());
    EXPECT_FALSE(cell.hoveredView()->isHidden());
    EXPECT_TRUE(cell.separatorView()->isHidden());
    cell.unhover();
    cell.deselect();
    EXPECT_TRUE(cell.selectedView()->isHidden());
    EXPECT_TRUE(cell.hoveredView()->isHidden());
}

TEST(LocationPopupsTest, EveryPressOpensANewTransientPopoverAndANewOneClosesTheLast) {
    // Registers the popup controller under storyboard "Location" and identifier
    // automaticLocationPopup, so the popovers below can build their content.
    testsupport::registerController<LocationsPopupController>("Location", "automaticLocationPopup");
    QWidget window;
    // The window is sized and shown so that the popovers get real screen positions for the check
    // below the button.
    window.resize(380, 200);
    LocationCellView cell(&window);
    cell.configure(location(QStringLiteral("office"), PDNetworkKind::privateNetwork, true));
    AutomaticLocationCellView automatic(&window);
    window.show();

    cell.isSplitTunnelButton()->click();
    Popover* first = cell.popover();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isShown());
    EXPECT_EQ(first->behavior(), Popover::Behavior::transient);
    auto* content = dynamic_cast<LocationsPopupController*>(first->contentViewController());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->popupState(), LocationPopupState::splitTunnel);
    EXPECT_EQ(content->popupTitleField()->text(), QStringLiteral("Split tunneling"));
    // Below the button.
    EXPECT_GE(first->window()->y(), cell.isSplitTunnelButton()->mapToGlobal(QPoint(0, 0)).y() +
                                        cell.isSplitTunnelButton()->height());

    automatic.infoButton()->click();
    ASSERT_NE(automatic.popover(), nullptr);
    EXPECT_TRUE(automatic.popover()->isShown());
    // Opening the automatic cell's popover hides the one opened from the other cell.
    EXPECT_FALSE(first->isShown()) << "the window shows one explanation at a time";
    Popover* previous = automatic.popover();
    automatic.infoButton()->click();
    // A second press makes a new popover instead of showing the same one again.
    EXPECT_NE(automatic.popover(), previous);
    automatic.closePopover();
    EXPECT_FALSE(automatic.popover()->isShown());

    // A controller whose state was never set explains the automatic location.
    LocationsPopupController plain;
    // The state was never set, so the texts shown are those for the automatic location.
    plain.showPopupTexts();
    EXPECT_EQ(plain.popupTitleField()->text(), QStringLiteral("Automatic location"));
}

TEST(LocationsBluredViewControllerTest, MessageAndGoBackFollowTheState) {
    FakeRouter router;
    // The router scope makes the go-back click land in router.calls.
    FakeRouter::Scope scope(router);
    LocationsBluredViewController overlay;
    // A controller in its default state says no locations are available and hides go-back.
    overlay.applyBluredState();
    EXPECT_EQ(overlay.messageField()->text(), QStringLiteral("No locations available"));
    EXPECT_TRUE(overlay.goBackButton()->isHidden());

    overlay.setBluredState(LocationsBluredState::shouldDisconnect);
    overlay.applyBluredState();
    EXPECT_EQ(overlay.messageField()->text(), QStringLiteral("Disconnect to change the location"));
    EXPECT_FALSE(overlay.goBackButton()->isHidden());
    EXPECT_EQ(overlay.goBackButton()->palette().color(QPalette::ButtonText),
              QColor(QStringLiteral("#6AF4F8")));
    overlay.goBackButton()->click();
    EXPECT_EQ(router.calls, QStringList{QStringLiteral("resetLocationsHover")});
}

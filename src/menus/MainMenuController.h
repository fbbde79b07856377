#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>

// The application menu's About, Hide, Quit and Help items, named after the product, and the Window menu's
// Locations and Quick Access, which reach what the tray offers. No menu bar shows them; all but About carry
// keys and act as shortcuts in the client's windows.
class MainMenuController {
public:
    MainMenuController();

    // Puts the product's display name into the four titles.
    void updateMenuTitles();

    QMenu* applicationMenu() const { return m_menu.get(); }
    QAction* appAboutMenu() const { return m_about; }
    QAction* appHideMenu() const { return m_hide; }
    QAction* appQuitMenu() const { return m_quit; }
    QAction* appHelpMenu() const { return m_help; }
    QAction* locationsMenu() const { return m_locations; }
    QAction* quickAccessMenu() const { return m_quickAccess; }

    // The items that answer a key.
    QList<QAction*> shortcutItems() const { return {m_hide, m_quit, m_help, m_locations, m_quickAccess}; }

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_windowMenu;
    QPointer<QAction> m_about;
    QPointer<QAction> m_hide;
    QPointer<QAction> m_quit;
    QPointer<QAction> m_help;
    QPointer<QAction> m_locations;
    QPointer<QAction> m_quickAccess;
};

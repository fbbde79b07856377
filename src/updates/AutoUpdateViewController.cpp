#include "updates/AutoUpdateViewController.h"

#include "core/AppRouterProtocol.h"
#include "core/ApplicationModel.h"
#include "core/InstalledUpdate.h"
#include "core/LocalizedStrings.h"
#include "core/Log.h"
#include "core/QAUINotifier.h"
#include "core/ServiceLayer.h"
#include "core/SilentUpdateService.h"
#include "core/UpdateSignature.h"
#include "platform/Bundle.h"
#include "platform/Scheduler.h"
#include "sdk/VeltrixXPC.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Colors.h"
#include "toolkit/FocusRing.h"
#include "toolkit/HoverableButton.h"
#include "toolkit/NSViewLayerBacked.h"

#include <QCursor>
#include <QEvent>
#include <QShortcut>
#include <QStackedLayout>

#include <utility>

namespace {
constexpr QSize kSheetSize(460, 196);
}

AutoUpdateViewController::AutoUpdateViewController(QObject* parent) : NSViewControllerBase(parent) {
    setTitle(QStringLiteral("Software Update"));
}

AutoUpdateViewController::~AutoUpdateViewController() {
    leave();
}

void AutoUpdateViewController::leave() {
    // The transfer must not outlive the sheet that shows it.
    if (m_autoUpdater) {
        m_autoUpdater->cancelUpdateDownload();
    }
    if (std::exchange(m_holdsSilentUpdate, false)) {
        ServiceLayer::shared().silentUpdateService().setUpdateSheetShown(false);
    }
}

QWidget* AutoUpdateViewController::loadView() {
    auto* view = new SheetPanel;
    view->setFixedSize(kSheetSize);
    auto* stack = new QStackedLayout(view);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_updateView = new UpdateTitledView;
    m_updateProgressView = new UpdateProgressView;
    m_updateConfirmView = new UpdateConfirmView;
    for (XibView* subview : {static_cast<XibView*>(m_updateView), static_cast<XibView*>(m_updateProgressView),
                             static_cast<XibView*>(m_updateConfirmView)}) {
        stack->addWidget(subview);
        subview->hide();
    }

    auto* close = new ImageHoverableButton(view);
    close->setFlat(true);
    close->setFixedSize(24, 24);
    close->setIconSize(QSize(16, 16));
    close->setDefaultImage(platform::Bundle::main().image(QStringLiteral("networksCrossImage")));
    close->setHoverImage(platform::Bundle::main().image(QStringLiteral("networksCrossImageHover")));
    close->setIcon(close->defaultImage());
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::TabFocus);
    close->setAccessibleName(QStringLiteral("Close"));
    close->move(kSheetSize.width() - 24 - 12, 12);
    close->hide();
    connect(close, &QAbstractButton::clicked, this, [this] { this->close(); });
    m_closeButton = close;

    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), view);
    escapeKey->setContext(Qt::WindowShortcut);
    connect(escapeKey, &QShortcut::activated, this, [this] { escape(); });
    return view;
}

void AutoUpdateViewController::viewDidLoad() {
    setUpSubviews();
    makeUpdater();
}

void AutoUpdateViewController::viewDidAppear() {
    // Only the first time: a sheet shown again with its window goes on where it was.
    if (m_offered) {
        return;
    }
    m_offered = true;
    // The sheet downloads by itself; the silent update waits.
    m_holdsSilentUpdate = true;
    ServiceLayer::shared().silentUpdateService().setUpdateSheetShown(true);
    apply(AutoUpdateStates::confirmUpdate);
}

void AutoUpdateViewController::viewDidDisappear() {
    // Hidden with its window, a sheet is still presented and goes on; dismissed, it is gone.
    if (!presentingViewController()) {
        leave();
    }
}

void AutoUpdateViewController::setUpSubviews() {
    m_subviews = {m_updateView.data(), m_updateProgressView.data(), m_updateConfirmView.data()};
    m_updateView->setDelegate(this);
    m_updateProgressView->setDelegate(this);
    m_updateConfirmView->setDelegate(this);
    // Every press on the sheet, and every change of where its buttons stand, reaches the guard.
    view()->installEventFilter(this);
    for (QWidget* each : view()->findChildren<QWidget*>()) {
        each->installEventFilter(this);
    }
}

// A button that appeared under the pointer stands where another stood: for a while, a press there was
// aimed at that one (the download's end puts Restart where Cancel was). It is drawn inactive and deaf to the
// pointer until the guard ends, then works wherever the pointer is. A press whose button-down came before
// the change never reaches the new button at all. Keys and a screen reader's press act on the focused,
// announced button at once.
bool AutoUpdateViewController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Laid out after the change: the guard follows the buttons to where they now stand.
        if (m_guarding) {
            updateGuardedButtons();
        }
        return NSViewControllerBase::eventFilter(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        m_pressedBeforeChange.clear(); // whatever was held then has been let go
        auto* button = qobject_cast<Button*>(watched);
        return button && button->isDrawnInactive();
    }
    case QEvent::MouseMove:
        return m_pressedBeforeChange.contains(watched);
    case QEvent::MouseButtonRelease:
        return m_pressedBeforeChange.remove(watched);
    default:
        return NSViewControllerBase::eventFilter(watched, event);
    }
}

void AutoUpdateViewController::notePointerAtChange() {
    m_pointerAtChange = QCursor::pos();
    m_guarding = true;
    for (Button* button : view()->findChildren<Button*>()) {
        if (button->isDown()) {
            button->setDown(false);
            m_pressedBeforeChange.insert(button);
        }
    }
    updateGuardedButtons();
    QPointer<AutoUpdateViewController> self(this);
    const int change = ++m_changes;
    platform::DispatchQueue::main().asyncAfter(pointerGuardSeconds, [self, change] {
        if (self && self->m_changes == change) {
            self->m_guarding = false;
            self->updateGuardedButtons();
        }
    });
}

void AutoUpdateViewController::updateGuardedButtons() {
    for (Button* button : view()->findChildren<Button*>()) {
        button->setDrawnInactive(m_guarding && button->isVisible() &&
                                 button->rect().contains(button->mapFromGlobal(m_pointerAtChange)));
    }
}

void AutoUpdateViewController::makeUpdater() {
    const ApplicationModel& model = ServiceLayer::appModel();
    m_autoUpdater = AUUpdater::updaterWithBundle(platform::Bundle::main(), model.appUpdateURL(),
                                                 model.appUpdatePackagePath(), QString(), 100);
    m_autoUpdater->setSignature(model.appUpdateSignatureURL(), model.appUpdateSignaturePath(),
                                updates::signingKeyring());
    m_autoUpdater->setDelegate(this);
}

void AutoUpdateViewController::apply(AutoUpdateStates state) {
    view();
    switch (state) {
    case AutoUpdateStates::confirmUpdate:
        m_updateView->configure(L10n::format(L10n::auto_update_wish_to_update_popup_text(),
                                             {ServiceLayer::appModel().appUpdateVersion()}));
        show(m_updateView);
        break;
    case AutoUpdateStates::downloadingUpdate: {
        const SDVPNConnectionState connection = VeltrixXPC::connectionState();
        if (connection == SDVPNConnectionState::connected || connection == SDVPNConnectionState::connecting) {
            if (AppRouterProtocol* router = appRouter()) {
                router->disconnectFromVPN();
            }
        }
        show(m_updateProgressView);
        m_autoUpdater->downloadUpdate();
        break;
    }
    case AutoUpdateStates::readyToInstallUpdate:
    case AutoUpdateStates::failedToDownloadUpdate:
    case AutoUpdateStates::failedToVerifyUpdate:
    case AutoUpdateStates::failedToInstallUpdate:
        show(m_updateConfirmView);
        m_updateConfirmView->configure(state);
        break;
    }
    m_currentState = state;
    focusShownState();
}

void AutoUpdateViewController::show(XibView* subview) {
    notePointerAtChange();
    for (const QPointer<XibView>& each : m_subviews) {
        if (each) {
            each->setVisible(each == subview);
        }
    }
}

void AutoUpdateViewController::showOutcome(AutoUpdateStates state, const QString& reason) {
    show(m_updateConfirmView);
    m_updateConfirmView->configure(state, reason);
    m_currentState = state;
    focusShownState();
}

// Each new state takes the focus, so that the keyboard is never left on a control it hid and a screen
// reader reads what changed: the close button once shown, else the page's first button, else its heading.
void AutoUpdateViewController::focusShownState() {
    QWidget* target = m_closeButton && !m_closeButton->isHidden() ? m_closeButton.data() : nullptr;
    // A required update starts on its update button, marked: a key pressed at once goes on with it and
    // never cancels it.
    if (!target && !m_updateView->isHidden() && ServiceLayer::appModel().isForcedUpdateAvailable()) {
        target = m_updateView->installButton();
        FocusRing::showForKeys();
    }
    for (const QPointer<XibView>& page : m_subviews) {
        if (target || !page || page->isHidden()) {
            continue;
        }
        for (QWidget* next = page->nextInFocusChain(); !target && next != page && page->isAncestorOf(next);
             next = next->nextInFocusChain()) {
            if (next->isVisibleTo(page) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
                target = next;
            }
        }
        if (!target && page == m_updateConfirmView) {
            target = m_updateConfirmView->viewTitleField();
        }
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
    }
    // The focus says only where it lands: the new state's heading and text are spoken besides, once (the
    // close button's coming changes no text). The first state is read with the sheet, as the focus enters
    // it.
    for (const QPointer<XibView>& page : m_subviews) {
        if (page && !page->isHidden()) {
            if (QString shown = toolkit::sentences(toolkit::shownTexts(page)); shown != m_spokenState) {
                const bool opening = m_spokenState.isEmpty();
                m_spokenState = std::move(shown);
                if (!opening) {
                    toolkit::announce(m_spokenState);
                }
            }
        }
    }
}

void AutoUpdateViewController::prepareToInstall() {
    QPointer<AutoUpdateViewController> self(this);
    VeltrixXPC::prepareToInstallAppAutoUpdate(
        [self](const SDUpdateInstallResult& result) {
            platform::DispatchQueue::main().async([self, result] {
                if (self) {
                    self->onInstallAnswer(result);
                }
            });
        },
        [self] {
            platform::DispatchQueue::main().async([self] {
                if (self) {
                    self->onInstallAccepted();
                }
            });
        });
}

// Said only once the SDK took the package: until then it may still refuse it.
void AutoUpdateViewController::onInstallAccepted() {
    m_updateConfirmView->showInstalling(
        L10n::format(L10n::auto_update_installing_msg(), {ServiceLayer::appModel().appUpdateVersion()}));
    focusShownState();
}

void AutoUpdateViewController::onInstallAnswer(const SDUpdateInstallResult& result) {
    switch (result.outcome) {
    case SDUpdateInstallResult::Outcome::installed:
        vlog::info(installedupdate::describe(result));
        // The SDK starts the new version once this copy has gone.
        installedupdate::finish(ServiceLayer::appModel().appUpdateVersion());
        notePointerAtChange();
        m_closeButton->show();
        m_closeButton->raise();
        focusShownState();
        return;
    case SDUpdateInstallResult::Outcome::refused:
        vlog::error(installedupdate::describe(result));
        m_autoUpdater->setAsideRefusedUpdate();
        showOutcome(AutoUpdateStates::failedToVerifyUpdate, result.reason);
        return;
    case SDUpdateInstallResult::Outcome::notInstalled:
        vlog::error(installedupdate::describe(result));
        m_autoUpdater->deleteDownloadedUpdate();
        showOutcome(AutoUpdateStates::failedToInstallUpdate, result.reason);
        return;
    }
}

// Esc leaves the sheet as its buttons do: the close button once shown, else the Cancel of the page shown,
// while it may be pressed.
void AutoUpdateViewController::escape() {
    if (m_closeButton && !m_closeButton->isHidden()) {
        close();
        return;
    }
    for (CapsuleButton* cancel : {m_updateView->cancelButton(), m_updateProgressView->cancelButton(),
                                  m_updateConfirmView->cancelButton()}) {
        if (cancel && cancel->isVisibleTo(view()) && cancel->isEnabled()) {
            cancel->click();
            return;
        }
    }
}

void AutoUpdateViewController::close() {
    if (!m_closeButton || m_closeButton->isHidden()) {
        return;
    }
    leave();
    dismiss();
}

// MARK: the user's choices

void AutoUpdateViewController::installUpdateRequested() {
    apply(AutoUpdateStates::downloadingUpdate);
}

void AutoUpdateViewController::cancelUpdateRequested() {
    switch (m_currentState) {
    case AutoUpdateStates::downloadingUpdate:
        m_autoUpdater->cancelUpdateDownload();
        break;
    case AutoUpdateStates::readyToInstallUpdate:
        m_autoUpdater->deleteDownloadedUpdate();
        break;
    default:
        break;
    }
    leave();
    dismiss();
    QAUINotifier::resetNotifiedOnUpdate();
}

void AutoUpdateViewController::restartToInstallRequested() {
    focusShownState(); // off the buttons, which wait on the SDK's answer
    prepareToInstall();
}

void AutoUpdateViewController::retryUpdateRequested() {
    m_updateProgressView->setProgress(0.0);
    apply(AutoUpdateStates::downloadingUpdate);
}

// MARK: the updater's reports, on the main queue

void AutoUpdateViewController::updaterWantsToInstallUpdateWithCriticalStatus(AUUpdater&, bool) {
    showOutcome(AutoUpdateStates::readyToInstallUpdate);
}

void AutoUpdateViewController::updaterDidChangeState(AUUpdater& updater, int state) {
    if (state == AUUpdater::failed) {
        const AUUpdater::Failure& failure = updater.lastFailure();
        showOutcome(failure.refused ? AutoUpdateStates::failedToVerifyUpdate
                                    : AutoUpdateStates::failedToDownloadUpdate,
                    failure.message);
    }
}

void AutoUpdateViewController::updaterDidChangeProgress(AUUpdater&, double progress) {
    m_updateProgressView->setProgress(progress * 100.0);
}

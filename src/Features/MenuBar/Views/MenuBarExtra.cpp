/*
 * Presents the application as a tray icon or, without a tray, as a small launcher window, and
 * tells the user short messages. The constructor picks one host, builds the panel and subscribes
 * to the services; start() and stop() only show and hide. Activating the host runs togglePanel(),
 * which chooses an anchor rectangle that placePanel() then uses, also when the content changes
 * size. Changes of state lead to refresh(), which reads the label again for the host. Messages all
 * go through announce(), which uses either the tray's own message or one reused note window with a
 * timer.
 */
#include "Features/MenuBar/Views/MenuBarExtra.h"

#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Shared/NotificationCenter.h"
#include "Shared/UserNotice.h"

#include "Shared/Interface/PanelWindowMark.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/DevicePixels.h"
#include "Shared/OuterFrame.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace Vorazar {

namespace {

constexpr int launcherPadding = 6;
constexpr int launcherSymbolSize = 16;
// Serves both as the launcher's gap to the work area's edges and as the margin handed to the
// note's placement.
constexpr int launcherMargin = 8;
const QString notPlacedTitle = QStringLiteral("Window not placed");

} // namespace

MenuBarLauncherWindow::MenuBarLauncherWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MenuBarLauncherWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    PanelWindowMark::mark(*this);
}

void MenuBarLauncherWindow::setLabel(const MenuBarLabel &label)
{
    // An equal label stops here, so a refresh that changes nothing causes no new layout or
    // repaint.
    if (label == m_label)
        return;
    m_label = label;
    setWindowTitle(label.text);
    setToolTip(label.text);
    // sizeHint() measures m_label, so the new label has to be stored before the window is resized
    // to it.
    updateGeometry();
    adjustSize();
    update();
}

// Shared by sizeHint() and paintEvent(): with two different fonts the measured width would not fit
// the drawn badge.
QFont MenuBarLauncherWindow::badgeFont() const
{
    QFont font = this->font();
    font.setPointSize(MenuBarLabel::badgePointSize);
    font.setBold(true);
    return font;
}

QSize MenuBarLauncherWindow::sizeHint() const
{
    const QFontMetrics metrics(font());
    // These terms mirror the positions in paintEvent(), so change both together. A text 50 pixels
    // wide gives 6 + 16 + 6 + 50 + 6 = 84; a badge 20 pixels wide adds 3 + 20, making 107.
    int width = launcherPadding + launcherSymbolSize + launcherPadding + metrics.horizontalAdvance(m_label.text);
    if (m_label.showsDevelopmentBadge)
        width +=
            MenuBarLabel::badgeSpacing + QFontMetrics(badgeFont()).horizontalAdvance(MenuBarLabel::developmentBadge);
    width += launcherPadding;
    const int height = qMax(launcherSymbolSize, metrics.height()) + 2 * launcherPadding;
    return {width, height};
}

void MenuBarLauncherWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().mid().color());
    // The outline reaches one pixel past the rectangle's width and height, so it is drawn one
    // smaller to keep the right and bottom edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QColor ink = palette().windowText().color();
    const QIcon symbol = SymbolGlyph::icon(m_label.symbolName, ink);
    const int middle = height() / 2;
    symbol.paint(&painter,
                 QRect(launcherPadding, middle - launcherSymbolSize / 2, launcherSymbolSize, launcherSymbolSize));
    // The text starts after the padding, the symbol and a second padding: 6 * 2 + 16 = 28, as
    // sizeHint() counts it.
    int x = launcherPadding * 2 + launcherSymbolSize;
    painter.setPen(ink);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_label.text);
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label.text);
    x += textWidth;
    if (m_label.showsDevelopmentBadge) {
        x += MenuBarLabel::badgeSpacing;
        painter.setFont(badgeFont());
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         MenuBarLabel::developmentBadge);
    }
}

void MenuBarLauncherWindow::mousePressEvent(QMouseEvent *event)
{
    // Reacts to the press, without waiting for the release; other buttons do nothing.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void MenuBarLauncherWindow::placeAt(QPoint origin)
{
    // The place and the flag are set before move(), which can call moveEvent() at once: with the
    // old place still stored, the handler would send the window back there.
    m_place = origin;
    m_placeRestated = false;
    move(origin);
}

void MenuBarLauncherWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Asked again, the window manager answers with where the window really is.
    if (m_place && pos() != *m_place && !m_placeRestated) {
        // Set before move(), since that can re-enter this handler. One correction per placeAt()
        // also keeps a window manager that insists on another position from starting an endless
        // exchange of moves.
        m_placeRestated = true;
        move(*m_place);
    }
}

MenuBarExtra::MenuBarExtra(Services services, const Platform::KeyboardLayout &keyboardLayout, bool isDevelopment,
                           std::function<void()> quit, std::optional<Host> host, QObject *parent)
    : QObject(parent)
    , m_presentation(std::move(services.presentation))
    , m_scheduler(services.scheduler)
    , m_trayMessagesShow(std::move(services.trayMessagesShow))
    , m_screens(std::move(services.screens))
    , m_isDevelopment(isDevelopment)
    , m_host(host.value_or(QSystemTrayIcon::isSystemTrayAvailable() ? Host::trayIcon : Host::launcherWindow))
{
    // Both signals are bound before services.panel is moved into the content view below, because
    // the subscriptions further down still need them.
    Signal<> &applicationWillChange = services.panel.applicationWillChange;
    Signal<> &preferencesWillChange = services.panel.preferences.objectWillChange();
    // Created without a parent, so it is a window of its own and the destructor has to delete it.
    m_panel = new MenuBarContentView(std::move(services.panel), keyboardLayout, std::move(quit));
    m_panel->setWindowFlags(Qt::Popup);
    // A click outside only closes the panel; it does not reach the launcher and reopen it.
    m_panel->setAttribute(Qt::WA_NoMouseReplay);
    PanelWindowMark::mark(*m_panel);
    // Opening starts the menu session, whose target and rows change the column's height: the
    // window follows, so no scroll bar shows while the content fits the screen.
    connect(m_panel, &MenuBarContentView::contentSizeChanged, this, [this] {
        // A hidden panel needs nothing here: showPanelNear() places it before showing it.
        if (m_panel && m_panel->isVisible())
            placePanel();
    });

    // Exactly one of m_tray and m_launcher is created, and the other stays null; the other methods
    // choose their branch by testing these pointers.
    if (m_host == Host::trayIcon) {
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A plain click and a context-menu request both toggle the panel; other reasons, such
            // as a middle click, are ignored.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                togglePanel();
        });
    } else {
        m_launcher = new MenuBarLauncherWindow();
        connect(m_launcher, &MenuBarLauncherWindow::clicked, this, &MenuBarExtra::togglePanel);
    }
    // The master switch is read from the preferences, which announce their own changes.
    for (Signal<> *changes : {&applicationWillChange, &preferencesWillChange})
        m_changeSubscriptions.push_back(changes->connect([this] { m_refresh.schedule(); }));
    // The menu closes on the mark: the answer comes from where it was opened.
    m_markSubscription = services.placementIssueMarked.connect([this] {
        announce(QStringLiteral("Placement issue marked"),
                 QStringLiteral("The focused window and the screen layout are in the placement log."));
    });
    // A refusal is told once a run: the status text in the panel keeps saying it each time.
    m_refusalSubscription = services.placementRefused.connect([this](const PlacementRefusal &refusal) {
        // The text is the key, so a second window refused in the same words is not announced while
        // the first one's entry stands.
        if (!m_toldRefusals.contains(refusal.text)) {
            m_toldRefusals.insert(refusal.text, refusal);
            // announce() clears m_noteRefusal for each note it shows, so the refusal can only be
            // recorded after it returns, and only when the note, not the tray, told it.
            if (announce(notPlacedTitle, refusal.text))
                m_noteRefusal = refusal;
        }
    });
    // The window that landed after all is the told refusal's: its note is no longer true, and a
    // later refusal with its words is told again. Another window's landing changes nothing.
    m_landedLateSubscription = services.placementLandedLate.connect([this](const PlacementRefusal &refusal) {
        if (const auto told = m_toldRefusals.constFind(refusal.text);
            told != m_toldRefusals.cend() && told->isSameRefusal(refusal))
            m_toldRefusals.erase(told);
        // m_noteRefusal belongs to the latest note only, so a different message that has since
        // replaced the refusal stays up.
        if (m_note && m_note->isVisible() && m_noteRefusal && m_noteRefusal->isSameRefusal(refusal))
            m_note->hide();
    });
    m_noticeSubscription = services.notifications.observe(userNoticeNotification, [this](const Notification &n) {
        announce(n.userInfo.value(QStringLiteral("title")).toString(),
                 n.userInfo.value(QStringLiteral("message")).toString());
    });
    // A notice that no longer holds takes our note down while it still says it. (The tray's own
    // message cannot be taken back: it goes by itself.)
    m_withdrawalSubscription =
        services.notifications.observe(userNoticeWithdrawnNotification, [this](const Notification &n) {
            if (m_note && m_note->isVisible()
                && m_note->title() == n.userInfo.value(QStringLiteral("title")).toString())
                m_note->hide();
        });
    // Each held combination is posted once; the Shortcuts page's checks list it too.
    // Those found in one pass (the start meets them all at once) are told together, a turn later,
    // so that one message does not hide the others.
    m_heldSubscription = services.notifications.observe(shortcutHeldNotification, [this](const Notification &n) {
        m_heldMessages << n.userInfo.value(QStringLiteral("message")).toString();
        // Only the first message of a batch queues the call. Three posted in one turn give one
        // call, which finds all three in the list.
        if (m_heldMessages.size() == 1)
            QMetaObject::invokeMethod(
                this, [this] { announceHeldShortcuts(); }, Qt::QueuedConnection);
    });
    // Gives the host its icon and text before start() shows it.
    refresh();
}

void MenuBarExtra::announceHeldShortcuts()
{
    // Empties the list as it takes it. If old messages stayed, the next one posted would not bring
    // the size to 1 and no call would be queued.
    const QStringList messages = std::exchange(m_heldMessages, {});
    if (messages.size() == 1) {
        announce(QStringLiteral("Shortcut held by another program"), messages.front());
        return;
    }
    announce(QStringLiteral("%1 shortcuts held by another program").arg(messages.size()),
             QStringLiteral("Other programs, usually the window manager, hold %1 of Vorazar's shortcuts; they do "
                            "nothing here until those bindings are freed. Settings \u203A Shortcuts lists them.")
                 .arg(messages.size()));
}

bool MenuBarExtra::announce(const QString &title, const QString &text)
{
    // Recorded before the way of telling is chosen, so lastAnnouncement() holds for the tray and
    // the note alike.
    m_lastAnnouncement = {title, text};
    if (m_tray && m_tray->isVisible() && (!m_trayMessagesShow || m_trayMessagesShow())) {
        // showMessage() takes milliseconds: 5 seconds become 5000.
        m_tray->showMessage(title, text, QSystemTrayIcon::Information, int(announcementSeconds * 1000));
        return false;
    }
    // Ours: by the launcher, else by the tray icon where the tray says where it is, else at the
    // top right of the screen; inside the work area, never over the panel or the icon.
    std::optional<QRect> anchor;
    if (m_launcher && m_launcher->isVisible())
        anchor = launcherFrame();
    else if (m_tray && !m_tray->geometry().isEmpty())
        anchor = m_tray->geometry();
    // Made on first need and reused, so a new message replaces the one on show.
    if (!m_note)
        m_note = new MenuBarNoteWindow();
    // A new note is nobody's refusal until the refusal's subscriber says so after this call.
    m_noteRefusal.reset();
    m_note->present(title, text, [this, anchor](QSize size) {
        // The position is worked out in a callback because present() knows the note's height only
        // once the text is wrapped.
        return MenuBarNotePlacement::frame(size, noteMonitors(), anchor, launcherMargin).topLeft();
    });
    // Without this, a note replaced after 3 seconds would be hidden by the first timer, 2 seconds
    // into the second message.
    m_scheduler.cancel(m_noteTimer);
    // The callback holds its own QPointer, which turns null if the note is deleted first.
    m_noteTimer = m_scheduler.after(announcementSeconds, [note = m_note] {
        if (note)
            note->hide();
    });
    return true;
}

QList<MenuBarNotePlacement::Monitor> MenuBarExtra::noteMonitors() const
{
    const QList<Platform::Screen> platform = m_screens ? m_screens() : QList<Platform::Screen>{};
    // A Qt screen is the platform's screen of its name, else the one screen of its size.
    const auto platformScreen = [&platform](const QScreen &screen) -> const Platform::Screen * {
        const QRect device = deviceGeometry(screen.geometry(), screen.devicePixelRatio());
        const Platform::Screen *sized = nullptr;
        int sizes = 0;
        for (const Platform::Screen &candidate : platform) {
            if (!candidate.localizedName.isEmpty() && candidate.localizedName == screen.name())
                return &candidate;
            if (candidate.frame.width() == device.width() && candidate.frame.height() == device.height()) {
                sized = &candidate;
                ++sizes;
            }
        }
        // A size counts only when it is unique. With two platform screens of the same size and no
        // matching name, sizes is 2 and the result is null.
        return sizes == 1 ? sized : nullptr;
    };
    QList<MenuBarNotePlacement::Monitor> monitors;
    QScreen *primary = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens()) {
        // Qt's available geometry is the starting value and stays when no platform screen matches.
        MenuBarNotePlacement::Monitor monitor{screen->geometry(), screen->availableGeometry()};
        if (const Platform::Screen *found = platformScreen(*screen))
            monitor.workArea = MenuBarNotePlacement::workArea(screen->geometry(), screen->devicePixelRatio(),
                                                              found->frame, found->visibleFrame);
        if (screen == primary)
            monitors.prepend(monitor);
        else
            monitors.append(monitor);
    }
    return monitors;
}

bool MenuBarExtra::sessionShowsTrayMessages()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface &names = *bus.interface();
    if (!names.isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value())
        return false;
    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    // The list of services that can be started is asked for only when no notification service is
    // running.
    return names.isServiceRegistered(notifications).value()
        || names.activatableServiceNames().value().contains(notifications);
}

MenuBarExtra::~MenuBarExtra()
{
    // The panel, launcher and note have no parent and are deleted here; the tray icon is a child
    // of this object and goes with it.
    m_scheduler.cancel(m_noteTimer);
    m_changeSubscriptions.clear();
    delete m_panel;
    delete m_launcher;
    delete m_note;
}

void MenuBarExtra::start()
{
    // Catches up with the current state before anything is shown; the launcher is also sized and
    // placed while still hidden.
    refresh();
    if (m_tray) {
        m_tray->show();
    } else if (m_launcher) {
        m_launcher->adjustSize();
        placeLauncher();
        m_launcher->show();
    }
}

void MenuBarExtra::stop()
{
    // Everything is hidden but kept, so start() can show the host again.
    if (m_panel)
        m_panel->hide();
    if (m_tray)
        m_tray->hide();
    if (m_launcher)
        m_launcher->hide();
    if (m_note)
        m_note->hide();
}

MenuBarLabel MenuBarExtra::label() const
{
    // Nothing is cached: each call asks for the presentation afresh. Unlike the optional
    // functions, m_presentation must be set, as calling an empty std::function throws.
    return MenuBarLabel::make(m_presentation(), m_isDevelopment, &SymbolGlyph::canLoad);
}

void MenuBarExtra::refresh()
{
    const MenuBarLabel current = label();
    if (m_tray) {
        m_tray->setIcon(SymbolGlyph::icon(current.symbolName, QColor(Qt::white)));
        // In the development copy the tooltip carries both marks, the prefix from the label's text
        // and the badge's word at the end.
        m_tray->setToolTip(current.showsDevelopmentBadge
                               ? current.text + QLatin1Char(' ') + MenuBarLabel::developmentBadge
                               : current.text);
    }
    if (m_launcher) {
        // The launcher is aligned by its right edge, so a text of another width means a new
        // position. A hidden launcher is placed by start().
        const bool wasVisible = m_launcher->isVisible();
        m_launcher->setLabel(current);
        if (wasVisible)
            placeLauncher();
    }
}

void MenuBarExtra::placeLauncher()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !m_launcher)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = m_launcher->sizeHint();
    m_launcher->resize(size);
    // QRect::right() is the last pixel inside, hence the + 1. With right at 1919 and a width of
    // 100, x is 1919 - 100 - 8 + 1 = 1812; the launcher ends at 1911 and leaves 8 pixels free.
    m_launcher->placeAt({available.right() - size.width() - launcherMargin + 1, available.top() + launcherMargin});
}

QRect MenuBarExtra::launcherFrame() const
{
    // Needs a launcher, which the callers check. The native window handle may not exist yet, and
    // then the widget's own geometry serves.
    const QWindow *handle = m_launcher->windowHandle();
    return handle ? outerFrame(*handle) : m_launcher->geometry();
}

void MenuBarExtra::togglePanel()
{
    if (!m_panel)
        return;
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_launcher && m_launcher->isVisible()) {
        showPanelNear(launcherFrame());
    } else if (m_tray && !m_tray->geometry().isEmpty()) {
        showPanelNear(m_tray->geometry());
    } else {
        // With no launcher shown and a tray that reports no geometry, the pointer's position
        // stands in as an anchor of one pixel.
        showPanelNear(QRect(QCursor::pos(), QSize(1, 1)));
    }
}

void MenuBarExtra::showPanelNear(const QRect &anchor)
{
    // Kept after opening, so a later change of content size places the panel by the same anchor.
    m_anchor = anchor;
    placePanel();
    m_panel->show();
}

void MenuBarExtra::placePanel()
{
    const QRect &anchor = m_anchor;
    // An anchor whose centre lies on no screen falls back to the primary one. The ?: without a
    // middle operand is a GNU extension.
    QScreen *screen = QGuiApplication::screenAt(anchor.center()) ?: QGuiApplication::primaryScreen();
    if (screen) {
        // The panel opens beside its launcher, never over it: it may be as tall as the room
        // below the launcher or above it, whichever is larger, and scrolls past that.
        const QRect available = screen->availableGeometry();
        // For an anchor from y 0 to 23 in a work area from 0 to 1079, below is 1079 - 27 = 1052
        // and above is -4, so the bound is 1052. The lower limit of 1 covers an anchor that leaves
        // no room on either side.
        const int below = available.bottom() - (anchor.bottom() + 4);
        const int above = anchor.top() - 4 - available.top();
        m_panel->setHeightBound(std::clamp(std::max(below, above), 1, available.height()));
        m_panel->setScreen(screen);
    }
    m_panel->adjustSize();
    // At least 260 wide; the 0 leaves the height as hinted.
    const QSize size = m_panel->sizeHint().expandedTo(QSize(260, 0));
    m_panel->resize(size);
    // Lines up the right edges: an anchor ending at 1911 and a width of 260 give x = 1652.
    QPoint origin(anchor.right() - size.width() + 1, anchor.bottom() + 4);
    if (screen) {
        const QRect available = screen->availableGeometry();
        // With the work area ending at 1039, an anchor from 1044 to 1075 and a height of 400, y
        // starts at 1079 and does not fit, so it becomes 1044 - 400 - 4 = 640.
        if (origin.y() + size.height() > available.bottom())
            origin.setY(anchor.top() - size.height() - 4); // a tray at the bottom opens upwards
        // Pulls the panel back inside at the sides: an anchor ending at 50 gives x = -209 for a
        // width of 260, which becomes the work area's left edge.
        origin.setX(qBound(available.left(), origin.x(), available.right() - size.width() + 1));
        origin.setY(qBound(available.top(), origin.y(), available.bottom() - size.height() + 1));
    }
    m_panel->move(origin);
}

} // namespace Vorazar

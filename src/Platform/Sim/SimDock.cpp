// The Sim's Dock: its process, window and items, and its preference domain.

#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDockDomains.h"

namespace Vorazar {

namespace AX = Platform::AXName;

namespace {

const QString simDockBundleIdentifier = QStringLiteral("com.apple.dock");
constexpr std::int64_t simDockLayer = 20;

// Spells the edge the way the "orientation" key answers it. The bottom edge leaves the switch to
// share the last return, which keeps a result on every path.
QString simDockEdgeName(SimDockConfig::Edge edge)
{
    switch (edge) {
    case SimDockConfig::Edge::left:
        return QStringLiteral("left");
    case SimDockConfig::Edge::right:
        return QStringLiteral("right");
    case SimDockConfig::Edge::bottom:
        break;
    }
    return QStringLiteral("bottom");
}

// Answers from the desktop's Dock configuration; writes are ignored.
class SimDockDefaults final : public UserDefaults {
public:
    // Only a reference is kept, so the desktop must outlive each holder of this object.
    explicit SimDockDefaults(const SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

protected:
    // Reads the configuration at the call, so a change through dock() is seen without making a new
    // object. A key not handled here gives an invalid QVariant.
    QVariant storedValue(const QString &key) const override
    {
        const SimDockConfig &dock = m_desktop.dock();
        if (key == QLatin1String("orientation"))
            return simDockEdgeName(dock.edge);
        // Both sizes are the same, in step with "magnification" answering false.
        if (key == QLatin1String("tilesize") || key == QLatin1String("largesize"))
            return dock.size;
        if (key == QLatin1String("magnification"))
            return false;
        if (key == QLatin1String("autohide"))
            return dock.autoHide;
        return {};
    }
    void storeValue(const QString &, const QVariant &) override {}
    void removeStoredValue(const QString &) override {}
    // These are the five keys storedValue() answers; a key added there belongs here too.
    QStringList storedKeyList() const override
    {
        return {QStringLiteral("autohide"), QStringLiteral("largesize"), QStringLiteral("magnification"),
                QStringLiteral("orientation"), QStringLiteral("tilesize")};
    }

private:
    const SimDesktop &m_desktop;
};

} // namespace

SimDockDomains::SimDockDomains(const SimDesktop &desktop)
    : m_dock(std::make_shared<SimDockDefaults>(desktop))
{
}

// The identifier must match exactly, case included. Any other one gives a null pointer, so callers
// check before reading.
std::shared_ptr<const UserDefaults> SimDockDomains::domain(const QString &bundleIdentifier) const
{
    return bundleIdentifier == simDockBundleIdentifier ? m_dock : nullptr;
}

Rect SimDesktop::dockFrame() const
{
    const SimDisplay *display = m_dock.displayID ? this->display(*m_dock.displayID) : mainDisplay();
    if (!display)
        return Rect::null();
    const Rect f = display->frame();
    switch (m_dock.edge) {
    case SimDockConfig::Edge::left:
        return {f.minX(), f.minY(), m_dock.size, f.height()};
    case SimDockConfig::Edge::right:
        return {f.maxX() - m_dock.size, f.minY(), m_dock.size, f.height()};
    case SimDockConfig::Edge::bottom:
        break;
    }
    // On the default display this is {0, 900 - 64, 1440, 64}, that is {0, 836, 1440, 64}.
    // Auto-hide does not shrink it; that setting only changes the room visibleFrame() reserves.
    return {f.minX(), f.maxY() - m_dock.size, f.width(), m_dock.size};
}

// Builds the process, its window, the list, the items and the menu, in that order, since each is
// made through the one before or through the list. Edge, size and items are read once, here, so a
// test configures dock() first; the elements already made do not follow later changes to it.
SimApplication &SimDesktop::addDock()
{
    if (m_dockApplication)
        return *m_dockApplication;
    SimApplication &dock =
        addApplication(simDockBundleIdentifier,
                       {.name = QStringLiteral("Dock"), .activationPolicy = Platform::ActivationPolicy::prohibited});
    const Rect frame = dockFrame();
    SimWindow &window = dock.addWindow({.title = QString(),
                                        .frame = frame,
                                        .subrole = AX::unknownSubrole,
                                        .layer = simDockLayer,
                                        .closeButton = false,
                                        .accessible = false});
    SimElement &list = window.addChild({.role = QStringLiteral("AXList"), .frame = frame});
    const bool vertical = m_dock.edge != SimDockConfig::Edge::bottom;
    for (qsizetype i = 0; i < m_dock.items.size(); ++i) {
        const SimDockItem &item = m_dock.items[i];
        // Each item is a square of the Dock's size. With size 64 on the default display, the item
        // at index 2 is {128, 836, 64, 64}; on a left or right Dock the offset runs downwards
        // instead.
        const double offset = double(i) * m_dock.size;
        const Rect itemFrame = vertical ? Rect{frame.minX(), frame.minY() + offset, m_dock.size, m_dock.size}
                                        : Rect{frame.minX() + offset, frame.minY(), m_dock.size, m_dock.size};
        SimElementConfig config{.role = QStringLiteral("AXDockItem"),
                                .subrole = QStringLiteral("AXApplicationDockItem"),
                                .title = item.title,
                                .frame = itemFrame};
        // A missing description or URL leaves the attribute out, so reading it answers
        // attributeUnsupported and not an empty string.
        if (item.description)
            config.attributes.insert(QStringLiteral("AXDescription"), *item.description);
        if (item.url)
            config.attributes.insert(QStringLiteral("AXURL"), *item.url);
        m_dockItems << &list.addChild(std::move(config));
    }
    // The menu element exists whether or not the menu is open; only the focus tells the
    // difference. It is a child of the list but not one of m_dockItems, so the list has one child
    // more than there are items.
    m_dockMenu = &list.addChild({.role = AX::menuRole});
    // These members must be set before the call below, which leaves the focus alone while
    // m_dockApplication is null.
    m_dockApplication = &dock;
    m_dockWindow = &window;
    setDockShowsContextMenu(m_dock.showsContextMenu);
    return dock;
}

void SimDesktop::setDockShowsContextMenu(bool shows)
{
    // Stored even before addDock(), which applies it once the menu exists.
    m_dock.showsContextMenu = shows;
    if (!m_dockApplication)
        return;
    // Closed, the focus is on the list, not on a menu.
    m_dockApplication->setFocusedElement(shows ? m_dockMenu : m_dockMenu->parent());
}

} // namespace Vorazar

/*
 * Lets the user try the Dock preview or the window switcher on sample windows. The real view is
 * built over m_model, and its callbacks change nothing but that model and the title label.
 * loadExamples() refills the model at each new showing, on reset, and when the appearance turns
 * between light and dark, so closed samples come back then. The title is set directly after a
 * click, a close or a step, and in the switcher it also follows the model's selection index.
 */
#include "Features/Settings/FeaturePages/WindowOverlayExample.h"

#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/InterfaceTypography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace Vorazar {

WindowOverlayExample::WindowOverlayExample(bool isDock, PreferencesStore &preferences,
                                           WindowOverlayExampleEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_isDock(isDock)
    , m_preferences(preferences)
    , m_environment(std::move(environment))
    , m_dark(readsDark())
{
    setObjectName(QStringLiteral("WindowOverlayExample"));
    // loadExamples() calls render without a check, so an environment that brings none gets the
    // standard drawing.
    if (!m_environment.render)
        m_environment.render = &SettingsExampleDocument::render;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *heading = new QLabel(QStringLiteral("Example windows"), this);
    heading->setFont(scaledFont(font(), 11.0 / 13.0, QFont::Normal));
    SettingsColors::makeSecondary(*heading);
    column->addWidget(heading, 0, Qt::AlignLeft);

    // The sample descriptors are not closable by themselves, so the permission to close them comes
    // from here.
    const auto allowsClose = [](const WindowDescriptor &) { return true; };
    if (m_isDock) {
        DockPreviewView::Callbacks callbacks;
        // Either kind of click only selects: the samples have nowhere to be restored to.
        callbacks.activate = [this](const WindowDescriptor &window, DockPreviewClick) { select(window); };
        callbacks.close = [this](const WindowDescriptor &window) { close(window); };
        callbacks.allowsClose = allowsClose;
        m_dock = new DockPreviewView(m_model, &m_preferences, std::move(callbacks), {}, {}, std::nullopt,
                                     {m_environment.scheduler, m_environment.reduceMotion}, this);
        m_dock->setMaximumWidth(dockMaximumWidth);
        m_dock->setFixedHeight(dockHeight);
        m_dock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The dock takes the width up to its maximum; what is left goes to the stretches on either
        // side and centres it.
        auto *centred = new QHBoxLayout;
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addStretch();
        centred->addWidget(m_dock, 1);
        centred->addStretch();
        column->addLayout(centred);
    } else {
        SwitcherCardEnvironment cards{m_environment.keyboardLayout};
        cards.scheduler = m_environment.scheduler;
        cards.reduceMotion = m_environment.reduceMotion;
        // Resting on a card selects it; the title follows the selection.
        WindowSwitcherView::Callbacks callbacks{[this](const WindowDescriptor &window) { m_model.selectID(window.id); },
                                                [this](const WindowDescriptor &window) { select(window); },
                                                [this](const WindowDescriptor &window) { close(window); }};
        m_switcher =
            new WindowSwitcherView(m_model, m_preferences, std::move(callbacks), std::move(cards), allowsClose, this);
        m_switcher->setFixedHeight(switcherHeight);
        column->addWidget(m_switcher);
    }

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // Made before the subscription below, whose callback writes to this label.
    m_selectedLabel = new QLabel(this);
    m_selectedLabel->setObjectName(QStringLiteral("selectedTitle"));
    SettingsColors::makeSecondary(*m_selectedLabel);
    row->addWidget(m_selectedLabel, 0, Qt::AlignVCenter);
    row->addStretch();
    m_reset = new QPushButton(QStringLiteral("Reset example"), this);
    connect(m_reset, &QPushButton::clicked, this, [this] { loadExamples(); });
    row->addWidget(m_reset, 0, Qt::AlignVCenter);
    if (!m_isDock) {
        m_next = new QPushButton(QStringLiteral("Next window"), this);
        connect(m_next, &QPushButton::clicked, this, [this] { nextWindow(); });
        row->addWidget(m_next, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);

    // Hovering changes the selection without going through select(), so the title listens to the
    // index as well. An index outside the list, such as 0 while the list is empty, gives an empty
    // title.
    if (!m_isDock) {
        // Subscribers hear of a new index before the model holds it: read the list at the index
        // handed over.
        m_selection = m_model.selectionIndex.subscribe([this](std::int64_t index) {
            const auto &windows = m_model.windows.value();
            setSelectedTitle(index >= 0 && index < windows.size() ? titleOf(windows[qsizetype(index)]) : QString());
        });
    }
    // The first title shows before the samples are loaded on the first showing.
    setSelectedTitle(QStringLiteral("Project notes"));
    // Delivered at once and on every change; the value handed over is the new one.
    m_shortcuts = m_preferences.commandShortcuts.subscribe(
        [this](const CommandShortcuts &shortcuts) { m_model.switcherShortcuts = shortcuts; });
}

WindowOverlayExample::~WindowOverlayExample()
{
    // The views read the model while they go.
    m_selection = {};
    // One view was built, depending on the kind; deleting both relies on the other pointer being
    // null.
    delete m_switcher;
    delete m_dock;
}

QString WindowOverlayExample::titleOf(const std::optional<WindowDescriptor> &window)
{
    return window ? window->displayTitle() : QString();
}

void WindowOverlayExample::loadExamples()
{
    const QList<SettingsExampleWindow> &all = SettingsExampleWindow::samples();
    // The Dock form takes the first two samples, the Notes windows, so its preview shows the
    // windows of a single application.
    const QList<SettingsExampleWindow> samples = m_isDock ? all.mid(0, 2) : all;
    m_model.selectionIndex = 0;
    // Set by hand because the index is reset while the model still holds the old list. If Project
    // notes was closed, the old list starts with Shopping list, and the subscriber would have
    // named that one.
    setSelectedTitle(samples.isEmpty() ? QString() : samples.front().title);
    QList<WindowDescriptor> windows;
    for (const auto &sample : samples)
        windows.append(sample.descriptor());
    m_model.windows = windows;
    // Remembered so that changeEvent() can tell a real turn between light and dark from other
    // palette changes.
    m_dark = readsDark();
    WindowListOverlayModel::Thumbnails thumbnails;
    for (const auto &sample : samples) {
        QImage image = m_environment.render(sample, m_dark);
        // A sample whose drawing failed gets no entry instead of a null image.
        if (!image.isNull())
            thumbnails.insert(sample.id, std::move(image));
    }
    m_model.thumbnails = thumbnails;
}

void WindowOverlayExample::select(const WindowDescriptor &window)
{
    m_model.selectID(window.id);
    // The Dock form has no subscription to the index, so the title is set here.
    setSelectedTitle(titleOf(window));
}

void WindowOverlayExample::close(const WindowDescriptor &window)
{
    m_model.remove(window.id);
    // The title comes from whatever the model selects after the removal; with no window left it is
    // empty.
    setSelectedTitle(titleOf(m_model.selectedWindow()));
}

void WindowOverlayExample::nextWindow()
{
    m_model.selectOffset(1);
    // Read back from the model, so the title matches however the step ends at the edge of the
    // list.
    setSelectedTitle(titleOf(m_model.selectedWindow()));
}

void WindowOverlayExample::setSelectedTitle(const QString &title)
{
    // Kept without the prefix that the label shows.
    m_selectedTitle = title;
    m_selectedLabel->setText(QStringLiteral("Selected: ") + title);
}

// Lightness runs from 0 to 255: a background of (30, 30, 30) reads 30 and counts as dark, while
// (240, 240, 240) reads 240 and counts as light.
bool WindowOverlayExample::readsDark() const
{
    // Qt has no colour-scheme reading here: a dark window background means the dark appearance.
    return palette().color(QPalette::Window).lightness() < 128;
}

void WindowOverlayExample::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the taskbar is no new showing.
    if (!event->spontaneous())
        loadExamples();
}

// A palette change that leaves the appearance as it was must not reload, since that would throw
// away the user's selection and bring back closed samples.
void WindowOverlayExample::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A hidden example starts afresh when it is shown anyway.
    if (event->type() == QEvent::PaletteChange && isVisible() && readsDark() != m_dark)
        loadExamples();
}

} // namespace Vorazar

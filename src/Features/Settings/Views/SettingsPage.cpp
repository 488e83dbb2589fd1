/*
 * Builds the frame around a settings page's content and keeps it in step with the host and the
 * page's bindings. The constructor chooses one of two forms for good: a scroll area with a header
 * and an inspector below it, or the practice form, where m_scrollArea stays null and an outer
 * panel scrolls. After that, state flows one way, through refresh(), which runs at the end of
 * construction, on host changes and after the header switch is toggled. Targets take a separate
 * path: setTarget() tells the anchor registry at once and defers the scroll by a turn of the event
 * loop.
 */
#include "Features/Settings/Views/SettingsPage.h"

#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/Interface/WheelEditingGuard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// The 52-point header icon on a tinted rounded square.
class SettingsPageIcon : public QWidget {
public:
    SettingsPageIcon(const QString &symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setFixedSize(52, 52);
        setAccessibleName(QString());
    }

protected:
    // The tint is read from the palette on each paint, so a changed palette shows at the next one.
    // The 24-point glyph is centred in the 52-point square, (52 - 24) / 2 = 14 points from each
    // edge, and drawn for the screen's pixel ratio.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = SettingsColors::accent(palette());
        painter.fillPath(ContinuousCornerPath::roundedRect(rect(), 13), SettingsColors::withOpacity(tint, 0.1));
        const QPixmap glyph = SymbolGlyph::draw(m_symbol, 24, tint, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), glyph);
    }

private:
    QString m_symbol;
};

} // namespace

namespace {

// Walks up the parent chain and stops at the first revealer, so an inner page answers before the
// host around it. The start is a parameter because a page that passes the request on must begin
// above itself; starting at the control again would find the same page and recurse without end.
void revealFrom(QWidget *start, QWidget &control)
{
    for (QWidget *ancestor = start; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *revealer = dynamic_cast<SettingsFocusRevealer *>(ancestor)) {
            revealer->revealSettingsFocus(control);
            return;
        }
    }
}

} // namespace

void revealSettingsFocus(QWidget &control) { revealFrom(control.parentWidget(), control); }

// Unavailability outranks everything else: with controlsEnabled false, neither the status nor the
// enable state affects the text.
QString settingsPageStatusText(bool controlsEnabled, bool isEnabled, SettingsOperationalStatus status)
{
    if (!controlsEnabled)
        return QStringLiteral("Temporarily unavailable");
    return featureLabel(status, isEnabled);
}

// The options are moved into m_options before the body runs, so the body must read m_options and
// not the emptied parameter. The content widget becomes a child of the page through the layouts it
// is added to, and is deleted with it.
SettingsPage::SettingsPage(SettingsPageHost &host, const SettingsEnvironment &environment, Options options,
                           QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_options(std::move(options))
{
    setWindowTitle(m_options.title);
    if (m_options.availability) {
        // The notice goes above the page's own content.
        auto *column = new QWidget;
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(24);
        m_notice = new FeatureAvailabilityNotice(environment);
        stack->addWidget(m_notice);
        stack->addWidget(content);
        content = column;
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    if (m_options.practice) {
        outer->setSpacing(24);
        // The row brings its own switch and no state word, so m_status stays null in this form.
        // Keeping m_enableRow lets refresh() disable the label and the switch together.
        if (m_options.isEnabled) {
            auto *row =
                new SettingsToggleRow(QStringLiteral("Enable ") + m_options.title, *m_options.isEnabled, environment);
            m_enableRow = row;
            m_switch = &row->toggle();
            outer->addWidget(row);
        }
        outer->addWidget(content);
        outer->addStretch(1);
        // A page inside the practice panel delegates scrolling to the panel.
        m_anchors = new SettingsAnchorRegistry(*this);
    } else {
        m_scrollArea = new QScrollArea;
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        // A permanent vertical bar keeps the viewport width constant. Wrapped text has a height
        // that depends on its width, so a bar that came and went could reflow the page it was
        // measuring.
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *scrollContent = new QWidget;
        auto *column = new QWidget;
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(24);
        stack->addWidget(makeHeader(environment));
        stack->addWidget(content);
        makeSettingsLayout(SettingsPageColumnLayout{}, scrollContent)->addWidget(column);
        m_scrollArea->setWidget(scrollContent);
        outer->addWidget(m_scrollArea, 1);
        if (m_options.inspector)
            outer->addWidget(m_options.inspector);
        m_anchors = new SettingsAnchorRegistry(*scrollContent);
    }
    // The wheel scrolls the page; it edits only the control that has the keyboard focus.
    WheelEditingGuard::install(*this);
    m_hostChanges = m_host.settingsPageHostChanged().connect([this] { refresh(); });
    // The host signal only reports changes, so the first state has to be read here.
    refresh();
}

SettingsPage::~SettingsPage() = default;

QWidget *SettingsPage::makeHeader(const SettingsEnvironment &environment)
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    if (m_options.symbol)
        layout->addWidget(new SettingsPageIcon(*m_options.symbol, header), 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    // The large title.
    const QFont titleFont = scaledFont(QApplication::font(), 2, QFont::DemiBold);
    QLabel *title = makeSettingsText(m_options.title, titleFont, false);
    title->setObjectName(QStringLiteral("settingsPageTitle"));
    title->setAccessibleDescription(QStringLiteral("heading"));
    text->addWidget(title);
    if (m_options.summary)
        text->addWidget(makeSettingsText(*m_options.summary, environment.typography.supporting(), true));
    layout->addLayout(text, 1);

    if (m_options.isEnabled) {
        auto *cluster = new QHBoxLayout;
        cluster->setSpacing(8);
        m_status = new QLabel;
        m_status->setFont(environment.typography.controlTitle());
        SettingsColors::makeSecondary(*m_status);
        m_status->setAccessibleName(QString());
        m_switch = new SwitchToggle;
        const QString label = QStringLiteral("Enable ") + m_options.title;
        m_switch->setAccessibleName(label);
        m_switch->setToolTip(label);
        // The comparison avoids writing a value the binding already holds. The refresh then reads
        // the binding back, so the switch and the state word show what was actually stored, even
        // if the binding did not take the new value.
        connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != m_options.isEnabled->get())
                m_options.isEnabled->set(on);
            refresh();
        });
        cluster->addWidget(m_status);
        cluster->addWidget(m_switch);
        layout->addLayout(cluster);
    }
    settingsAnchor(*header, m_options.title);
    return header;
}

// Uses m_controlsEnabled as last computed, while the enable state and the operational status are
// read afresh. refresh() must therefore update that flag before it asks for this text.
QString SettingsPage::statusText() const
{
    if (!m_options.isEnabled)
        return {};
    return settingsPageStatusText(m_controlsEnabled, m_options.isEnabled->get(), m_host.operationalStatus());
}

// Availability is settled first because the notice, the switch and the state word all depend on
// it. With controlsEnabled true but the governing feature reported unavailable, the flag becomes
// false, the notice appears, the switch is disabled and the text reads "Temporarily unavailable".
// Without a governing feature the host is not asked.
void SettingsPage::refresh()
{
    // A remote switch may turn the feature off or on again while the page is shown.
    m_controlsEnabled =
        m_options.controlsEnabled && (!m_options.availability || m_host.isFeatureAvailable(*m_options.availability));
    if (m_notice)
        m_notice->setVisible(!m_controlsEnabled);
    if (m_enableRow)
        m_enableRow->setEnabled(m_controlsEnabled);
    else if (m_switch)
        m_switch->setEnabled(m_controlsEnabled);
    if (m_status)
        m_status->setText(statusText());
    if (m_switch && m_options.isEnabled && !m_options.practice) {
        // Without the blocker, setChecked() would emit toggled, whose handler calls refresh()
        // again.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(m_options.isEnabled->get());
        m_switch->update();
    }
    // A bound view may rebuild its children while it refreshes: those go out of the list.
    QList<QPointer<QWidget>> children;
    // The search covers the whole subtree, so bound views nested at any depth are reached. Views
    // created during the loop below are not in this copy and get no refresh in this pass.
    for (QWidget *child : findChildren<QWidget *>())
        children.append(child);
    for (const QPointer<QWidget> &child : children) {
        if (auto *bound = child ? dynamic_cast<SettingsBoundView *>(child.data()) : nullptr)
            bound->refresh();
    }
}

void SettingsPage::setInspector(QWidget *inspector)
{
    // Passing the current inspector again must stop here, or the delete below would destroy the
    // widget about to be shown.
    if (inspector == m_options.inspector)
        return;
    delete m_options.inspector;
    m_options.inspector = inspector;
    if (!inspector)
        return;
    if (m_options.practice) {
        // Parenting gives the page ownership even though the inspector is neither laid out nor
        // shown in this form.
        inspector->setParent(this);
        inspector->hide();
        return;
    }
    layout()->addWidget(inspector);
}

void SettingsPage::setTarget(std::optional<QString> target)
{
    if (target == m_target)
        return;
    m_target = std::move(target);
    // Each change, clearing included, takes a new number, which makes older pending scrolls stale.
    // Setting A, B and A in one turn gives 1, 2 and 3: only the callback holding 3 scrolls,
    // whereas comparing names would let the first A scroll as well.
    const quint64 generation = ++m_targetGeneration;
    emit targetChanged();
    m_anchors->setTarget(m_target);
    if (!m_target || !m_scrollArea)
        return;
    // A turn later the layout of a freshly built page has settled.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_targetGeneration && m_target)
            scrollToTarget(*m_target);
    });
}

// Does nothing, and emits nothing, when no anchor is known under the target. Otherwise the layout
// is brought up to date before positions are read, since both the anchor's place and the bar's
// range depend on it.
void SettingsPage::scrollToTarget(const QString &target)
{
    QWidget *anchor = m_anchors->anchor(target);
    if (!anchor)
        return;
    QWidget *scrollContent = m_scrollArea->widget();
    if (QLayout *layout = scrollContent->layout())
        layout->activate();
    // The scroll area sizes its content on a layout request that may still be on its way: a
    // page whose content grew since would be scrolled within its old height.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scrollArea, &request);
    const QPoint origin = anchor->mapTo(scrollContent, QPoint(0, 0));
    const int centre = origin.y() + anchor->height() / 2;
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // An anchor at y 900 with height 40 has its centre at 920; in a viewport 600 high the bar goes
    // to 620. The bar clamps values outside its range, so an anchor near the top or bottom ends up
    // visible but not centred.
    bar->setValue(centre - m_scrollArea->viewport()->height() / 2);
    emit scrolledToTarget(target);
}

// ensureWidgetVisible() works only for descendants of the scrolled widget, hence the ancestor
// test; a control in the pinned inspector causes no scrolling.
void SettingsPage::revealSettingsFocus(QWidget &control)
{
    if (!m_scrollArea) {
        // The practice panel scrolls its pages.
        revealFrom(parentWidget(), control);
        return;
    }
    // The inspector is not scrolled.
    if (m_scrollArea->widget()->isAncestorOf(&control))
        m_scrollArea->ensureWidgetVisible(&control, 0, 0);
}

} // namespace Vorazar

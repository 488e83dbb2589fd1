/*
 * Draws a list of disks under a header and forwards clicks to the owner's callbacks. A change
 * signalled by the controller queues a sync(), which turns the controller's values into plain
 * state structs, rebuilds the rows if the disk list differs, gives each row its state and lays the
 * section out again. Sizes are reckoned in points and converted at the edges: painters are scaled
 * by the inverse of the root scale, and geometry goes through logicalFromRoot. The section owns
 * the scale and the spinner phase; rows and buttons refer to them, so they read new values but
 * must still be laid out or repainted.
 */
#include "Features/DockPreviews/Views/FinderDiskSection.h"

#include "Features/DockPreviews/FinderDiskController.h"
#include "Shared/DevicePixels.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

// The spinners' shared phase, advanced while any spinner shows.
class FinderDiskSpinnerClock {
public:
    // Stays within 0 to 11: the section's timer advances it modulo 12, and the rows only read it.
    int phase = 0;
};

namespace {

constexpr int finderDiskHeaderHeight = 30;
constexpr int finderDiskDividerHeight = 1;
const QColor finderDiskFailureColor(255, 149, 0); // orange

QFont finderDiskFont(const QFont &base, TypographyRole role, QFont::Weight weight)
{
    const InterfaceTypography typography(base);
    QFont font = typography.font(role);
    font.setWeight(weight);
    return font;
}

// An indeterminate spinner: twelve spokes, the brightest one turning with the phase.
void paintFinderDiskSpinner(QPainter &painter, const QRectF &rect, const QColor &color, int phase)
{
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    const QPointF centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // Spokes are 30 degrees apart, clockwise from the top: spoke 0 points to (0, -1) and spoke
        // 3 to (1, 0), with y growing downwards.
        const double angle = spoke * M_PI / 6.0;
        // Steps since the phase was at this spoke. Adding 12 keeps the operand positive: at phase
        // 2, spoke 2 has age 0, spoke 1 age 1 and spoke 3 age (2 - 3 + 12) % 12 = 11.
        const int age = (phase - spoke + 12) % 12;
        QColor spokeColor = color;
        // The oldest spoke, age 11, keeps 2/13 of the colour's alpha, so none vanishes.
        spokeColor.setAlphaF(static_cast<float>(color.alphaF() * (1.0 - age / 13.0)));
        // The stroke follows the size but never gets thinner than a point: 1 for the header's
        // 10-point spinner, 1.6 for a row's 16-point one.
        QPen pen(spokeColor, std::max(1.0, radius / 5.0), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius * 0.9);
    }
    painter.restore();
}

// An external drive: a rounded box with a light.
void paintFinderDiskDrive(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // 0.28 is half of 0.56, which centres the box vertically: in a 30-point icon it is 16.8 high
    // and starts 8.4 above the middle.
    const QRectF body(rect.left() + 2, rect.center().y() - rect.height() * 0.28, rect.width() - 4,
                      rect.height() * 0.56);
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 4, 4);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(body.right() - 5, body.center().y()), 1.8, 1.8);
    painter.restore();
}

// The eject symbol: a triangle over a bar.
void paintFinderDiskEject(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The parts below are fractions of this size. In a 30-point frame it is 15, so the triangle
    // runs from 8.25 above the centre to 1.5 below it, and the bar from 3.75 to 6.45 below.
    const double size = std::min(rect.width(), rect.height()) * 0.5;
    const QPointF c = rect.center();
    QPainterPath triangle;
    triangle.moveTo(c.x(), c.y() - size * 0.55);
    triangle.lineTo(c.x() + size * 0.5, c.y() + size * 0.1);
    triangle.lineTo(c.x() - size * 0.5, c.y() + size * 0.1);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    painter.drawRoundedRect(QRectF(c.x() - size * 0.5, c.y() + size * 0.25, size, size * 0.18), 1, 1);
    painter.restore();
}

QColor finderDiskSecondary(const QWidget &widget, bool enabled = true)
{
    QColor color = SemanticColors::secondary(widget.palette());
    if (!enabled)
        color = SemanticColors::withOpacity(color, 0.5);
    return color;
}

} // namespace

// Ejecting is tested before failure, so a disk that is being tried again shows as ejecting even if
// its id is still among the failed ones. The enabled flag depends on isEjecting alone, so one
// ejection disables the buttons of all rows.
FinderDiskRowState FinderDiskRowState::of(const FinderDisk &disk, const std::optional<QString> &ejectingID,
                                          const QSet<QString> &failedIDs, bool isEjecting)
{
    FinderDiskRowState state;
    // An empty optional equals no id, so no row counts as ejecting while ejectingID is unset.
    const bool ejectingThis = ejectingID == disk.id;
    if (ejectingThis) {
        state.status = QStringLiteral("Ejecting\u2026");
    } else if (failedIDs.contains(disk.id)) {
        state.status = QStringLiteral("Couldn't eject. Try again.");
        state.statusIsFailure = true;
    } else {
        state.status = disk.url.path();
    }
    state.showsSpinner = ejectingThis;
    state.enabled = !isEjecting;
    state.openLabel = QStringLiteral("Open ") + disk.name + QStringLiteral(" in the file manager");
    state.ejectLabel = QStringLiteral("Eject ") + disk.name;
    state.ejectHelp = QStringLiteral("Eject ") + disk.name
        + QStringLiteral(" and other volumes on the same disk. If it is in use, close its files and try "
                         "again.");
    state.spinnerLabel = QStringLiteral("Ejecting ") + disk.name;
    return state;
}

// The two flags do separate work: isEjectingAll picks the wording and the spinner, isEjecting the
// enabled state. While a single disk is ejected the button therefore still reads "Eject All" but
// is disabled.
FinderDiskHeaderState FinderDiskHeaderState::of(bool isEjectingAll, bool isEjecting)
{
    FinderDiskHeaderState state;
    state.title = isEjectingAll ? QStringLiteral("Ejecting\u2026") : QStringLiteral("Eject All");
    state.showsSpinner = isEjectingAll;
    state.enabled = !isEjecting;
    state.accessibleLabel = isEjectingAll ? QStringLiteral("Ejecting all disks") : QStringLiteral("Eject all disks");
    state.help = QStringLiteral("Eject all listed disks. Disks in use stay available to retry.");
    return state;
}

// Keeps a reference to the scale, not a copy, so the double must outlive the button. Each paint
// reads its current value.
FinderDiskButton::FinderDiskButton(Painter painter, const double &rootScale, QWidget *parent)
    : QAbstractButton(parent)
    , m_painter(std::move(painter))
    , m_rootScale(rootScale)
{
    // Neither a click nor the Tab key moves the keyboard focus here.
    setFocusPolicy(Qt::NoFocus);
}

void FinderDiskButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // At a scale of 2, a button 15 logical pixels wide gets bounds 30 points wide, and the
    // painter's factor of 1/2 brings the drawing back to 15 pixels.
    painter.scale(1 / m_rootScale, 1 / m_rootScale);
    m_painter(painter, *this, QRectF(QPointF(), QSizeF(size()) * m_rootScale));
}

FinderDiskRow::FinderDiskRow(FinderDisk disk, const FinderDiskSpinnerClock &clock, const double &rootScale,
                             QWidget *parent)
    : QWidget(parent)
    , m_disk(std::move(disk))
    , m_clock(clock)
    , m_rootScale(rootScale)
{
    // The whole label area opens the disk: icon, texts and the space after them.
    m_open = new FinderDiskButton(
        [this](QPainter &painter, const FinderDiskButton &button, const QRectF &bounds) {
            const bool enabled = button.isEnabled();
            // Here height is the row's constant of 60, which hides QWidget::height(), so the
            // icon's top lies at (60 - 30) / 2 = 15 points at any scale.
            const QRectF icon(0, (height - controlSize) / 2.0, controlSize, controlSize);
            paintFinderDiskDrive(painter, icon, finderDiskSecondary(*this, enabled));
            const double textLeft = controlSize + 10;
            const double textWidth = std::max(0.0, bounds.width() - textLeft);
            const QFont nameFont = finderDiskFont(font(), TypographyRole::supporting, QFont::Medium);
            const QFont statusFont = finderDiskFont(font(), TypographyRole::metadata, QFont::Normal);
            const QFontMetricsF nameMetrics(nameFont);
            const QFontMetricsF statusMetrics(statusFont);
            // Name, a 3-point gap and status are centred as one block: with line heights of 16 and
            // 13 the top is (60 - 16 - 3 - 13) / 2 = 14.
            const double top = (height - nameMetrics.height() - 3 - statusMetrics.height()) / 2.0;
            QColor nameColor = SemanticColors::primary(palette());
            if (!enabled)
                nameColor = SemanticColors::withOpacity(nameColor, 0.5);
            painter.setFont(nameFont);
            painter.setPen(nameColor);
            painter.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             nameMetrics.elidedText(m_disk.name, Qt::ElideRight, textWidth));
            painter.setFont(statusFont);
            // The failure colour keeps its full strength while the row is disabled, unlike the
            // name, the icon and an ordinary status.
            painter.setPen(m_state.statusIsFailure ? finderDiskFailureColor : finderDiskSecondary(*this, enabled));
            // Elided in the middle so that a long mount path keeps both its start and its last
            // part; the name above loses its end instead.
            painter.drawText(QRectF(textLeft, top + nameMetrics.height() + 3, textWidth, statusMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             statusMetrics.elidedText(m_state.status, Qt::ElideMiddle, textWidth));
        },
        m_rootScale, this);
    m_eject = new FinderDiskButton(
        [this](QPainter &painter, const FinderDiskButton &button, const QRectF &bounds) {
            paintFinderDiskEject(painter, bounds, finderDiskSecondary(*this, button.isEnabled()));
        },
        m_rootScale, this);
    // Comes after both buttons are made, because it places them. The resize event repeats it when
    // the row gets its real width.
    relayout();
}

void FinderDiskRow::setState(const FinderDiskRowState &state)
{
    m_state = state;
    m_open->setEnabled(state.enabled);
    m_open->setAccessibleName(state.openLabel);
    m_open->setToolTip(state.openLabel);
    // The row paints the spinner in this same frame, and a visible child button would be drawn on
    // top of it.
    m_eject->setVisible(!state.showsSpinner);
    m_eject->setEnabled(state.enabled);
    m_eject->setAccessibleName(state.ejectLabel);
    m_eject->setToolTip(state.ejectHelp);
    // The name is cleared again when the ejection ends, so the row itself is announced only while
    // it stands for the spinner.
    setAccessibleName(state.showsSpinner ? state.spinnerLabel : QString());
    update();
    m_open->update();
}

void FinderDiskRow::relayout()
{
    const double scale = m_rootScale;
    // At a scale of 1.5 the 60 points become 40 logical pixels. This also runs from resizeEvent;
    // setting an unchanged fixed height causes no further resize, so it does not loop.
    setFixedHeight(int(std::lround(height / scale)));
    // Left edge of the eject control in points. A 300-point row gives 300 - 12 - 30 = 258; the
    // open button then starts at 12, is 258 - 10 - 12 = 236 wide and ends 10 points before the
    // eject control. In a very narrow row its width stops at 0.
    const int trailing = int(std::lround(width() * scale)) - inset - controlSize;
    m_open->setGeometry(logicalFromRoot(QRectF(inset, 0, std::max(0, trailing - 10 - inset), height), scale));
    m_eject->setGeometry(
        logicalFromRoot(QRectF(trailing, (height - controlSize) / 2, controlSize, controlSize), scale));
}

void FinderDiskRow::resizeEvent(QResizeEvent *) { relayout(); }

void FinderDiskRow::paintEvent(QPaintEvent *)
{
    // Without a spinner the row has nothing of its own to draw: the two buttons paint the icon,
    // the texts and the eject symbol.
    if (!m_state.showsSpinner)
        return;
    QPainter painter(this);
    painter.scale(1 / m_rootScale, 1 / m_rootScale);
    // The small spinner sits in the eject button's 30-point frame.
    const QRectF frame(std::lround(width() * m_rootScale) - inset - controlSize, (height - controlSize) / 2.0,
                       controlSize, controlSize);
    // Taking 7 points off each side of the 30-point frame leaves a 16-point spinner.
    paintFinderDiskSpinner(painter, frame.adjusted(7, 7, -7, -7), finderDiskSecondary(*this), m_clock.phase);
}

// The model must not be null, since the constructor subscribes to it and the first sync() reads
// it. The actions may be empty; each is tested before it is called.
FinderDiskSection::FinderDiskSection(std::shared_ptr<FinderDiskController> model, Actions actions,
                                     double availableHeight, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_actions(std::move(actions))
    , m_availableHeight(availableHeight)
    , m_clock(std::make_unique<FinderDiskSpinnerClock>())
{
    m_ejectAll = new FinderDiskButton(
        [this](QPainter &painter, const FinderDiskButton &button, const QRectF &bounds) {
            painter.setRenderHint(QPainter::Antialiasing);
            const QColor color = finderDiskSecondary(*this, button.isEnabled());
            painter.setPen(QPen(SemanticColors::withOpacity(color, 0.35), 1));
            painter.setBrush(SemanticColors::withOpacity(SemanticColors::controlBackground(palette()), 0.6));
            // Half a point inwards keeps the whole 1-point outline within the bounds.
            painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            const QFont font = finderDiskFont(this->font(), TypographyRole::metadata, QFont::Normal);
            painter.setFont(font);
            painter.setPen(color);
            // The title starts at 7, or at 7 + 10 + 4 = 21 after a spinner. sizeEjectAll()
            // reserves the same 14 extra points, so the two must change together.
            double x = 7;
            if (m_headerState.showsSpinner) {
                const double size = 10;
                paintFinderDiskSpinner(painter, QRectF(x, (bounds.height() - size) / 2.0, size, size), color,
                                       m_clock->phase);
                x += size + 4;
            }
            painter.drawText(QRectF(x, 0, bounds.width() - x - 7, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             m_headerState.title);
        },
        m_rootScale, this);
    connect(m_ejectAll, &QAbstractButton::clicked, this, [this] {
        if (m_actions.ejectAll)
            m_actions.ejectAll();
    });

    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Makes the content follow the viewport's width, so the rows are resized with it and place
    // their buttons anew.
    m_list->setWidgetResizable(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_listContent = new QWidget;
    m_listContent->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(m_listContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch must stay the last item: it takes the spare height so that the rows keep to the
    // top, and sync() inserts new rows just before it.
    layout->addStretch(1);
    // The scroll area takes ownership of the content, which was made without a parent.
    m_list->setWidget(m_listContent);

    m_spinnerTimer = new QTimer(this);
    // Twelve steps of 83 ms make 996 ms, so the spinner turns about once a second.
    m_spinnerTimer->setInterval(83);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_clock->phase = (m_clock->phase + 1) % 12;
        // Rows without a spinner do not depend on the phase and are left alone.
        for (FinderDiskRow *row : std::as_const(m_rows)) {
            if (row->state().showsSpinner)
                row->update();
        }
        if (m_headerState.showsSpinner)
            m_ejectAll->update();
    });

    // The controller tells before it changes: read it on the next turn, once per burst.
    QPointer<FinderDiskSection> self(this);
    m_modelSubscription = m_model->objectWillChange.connect([this, self] {
        // The pointer is tested first, because reading the flag goes through the section itself.
        if (!self || m_syncQueued)
            return;
        m_syncQueued = true;
        // The section is the call's context object, so a queued sync is dropped if the section is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this] { sync(); }, Qt::QueuedConnection);
    });
    // Fills the section at once with the controller's present state, without waiting for a first
    // change.
    sync();
}

FinderDiskSection::~FinderDiskSection() = default;

void FinderDiskSection::setRootScale(double scale)
{
    if (scale == m_rootScale)
        return;
    // Stored before the calls below, because the rows and buttons read this very member through
    // their references.
    m_rootScale = scale;
    for (FinderDiskRow *row : std::as_const(m_rows))
        row->relayout();
    sizeEjectAll();
    updateGeometry();
    layoutChildren();
    update();
}

void FinderDiskSection::setAvailableHeight(double height)
{
    m_availableHeight = height;
    // The size hint depends on this height, so the parent's layout has to ask for it again.
    updateGeometry();
    layoutChildren();
}

int FinderDiskSection::sectionHeight() const
{
    const int wanted = FinderDiskPolicy::sectionHeight(static_cast<int>(m_model->disks().size()));
    // Rounded down so that the section never takes more than it is given: with 150 points wanted
    // and 149.7 available the result is 149. A negative available height gives 0.
    return std::max(0, std::min(wanted, static_cast<int>(std::floor(m_availableHeight))));
}

QSize FinderDiskSection::sizeHint() const
{
    // The hint is in logical pixels: a section of 91 points at a scale of 2 asks for 45.5, rounded
    // to 46.
    return {QWidget::sizeHint().width(), int(std::lround(sectionHeight() / m_rootScale))};
}

void FinderDiskSection::sync()
{
    // Cleared before the controller is read, so that a change signalled during this run queues
    // another one.
    m_syncQueued = false;
    const FinderDiskController &model = *m_model;
    m_headerState = FinderDiskHeaderState::of(model.isEjectingAll(), model.isEjecting());
    m_ejectAll->setEnabled(m_headerState.enabled);
    m_ejectAll->setAccessibleName(m_headerState.accessibleLabel);
    m_ejectAll->setToolTip(m_headerState.help);
    sizeEjectAll();

    // Rows are kept by disk while the list is the same; otherwise rebuilt in list order.
    QList<FinderDisk> shown;
    for (const FinderDiskRow *row : std::as_const(m_rows))
        shown.append(row->disk());
    // Order counts as well: the same disks in another order also rebuild the rows.
    if (shown != model.disks()) {
        // The rows are deleted at once, which also takes them out of the layout and ends their
        // connections. For that reason sync() must not be called directly from a row's own click
        // signal.
        qDeleteAll(m_rows);
        m_rows.clear();
        auto *layout = static_cast<QVBoxLayout *>(m_listContent->layout());
        for (const FinderDisk &disk : model.disks()) {
            auto *row = new FinderDiskRow(disk, *m_clock, m_rootScale, m_listContent);
            // The handler holds its own copy of the disk, so the owner's callback gets a value
            // that does not live in the row.
            connect(&row->openButton(), &QAbstractButton::clicked, this, [this, disk] {
                if (m_actions.open)
                    m_actions.open(disk);
            });
            connect(&row->ejectButton(), &QAbstractButton::clicked, this, [this, disk] {
                if (m_actions.eject)
                    m_actions.eject(disk);
            });
            // count() - 1 is the index of the closing stretch: with two rows and the stretch the
            // count is 3, so the third row goes in at index 2.
            layout->insertWidget(layout->count() - 1, row);
            m_rows.append(row);
        }
    }
    // Kept rows need this as much as new ones, since the ejecting and failed ids can change while
    // the list stays the same.
    for (FinderDiskRow *row : std::as_const(m_rows))
        row->setState(FinderDiskRowState::of(row->disk(), model.ejectingID(), model.failedIDs(), model.isEjecting()));
    // Must follow the loop above, because it reads the states just set.
    updateSpinnerTimer();
    updateGeometry();
    layoutChildren();
    update();
}

void FinderDiskSection::updateSpinnerTimer()
{
    bool spinning = m_headerState.showsSpinner;
    for (const FinderDiskRow *row : std::as_const(m_rows))
        spinning = spinning || row->state().showsSpinner;
    // Starting a running timer would begin its interval afresh, so frequent syncs could keep
    // holding back the next step.
    if (spinning && !m_spinnerTimer->isActive())
        m_spinnerTimer->start();
    else if (!spinning)
        m_spinnerTimer->stop();
}

void FinderDiskSection::sizeEjectAll()
{
    const QFontMetricsF metrics(finderDiskFont(font(), TypographyRole::metadata, QFont::Normal));
    const int spinnerWidth = m_headerState.showsSpinner ? 14 : 0;
    // The width is the title plus 7 points a side, and 14 more for a spinner: a title of 50.2
    // gives 51 + 14 = 65, or 79 with the spinner. Title, spinner and scale all enter here, so a
    // change to one of them needs another call, followed by layoutChildren() to keep the button at
    // the trailing edge.
    m_ejectAllSize = QSizeF(std::ceil(metrics.horizontalAdvance(m_headerState.title)) + 14 + spinnerWidth,
                            std::ceil(metrics.height()) + 6);
    m_ejectAll->setFixedSize(logicalFromRoot(QRectF(QPointF(), m_ejectAllSize), m_rootScale).size());
}

void FinderDiskSection::layoutChildren()
{
    const double scale = m_rootScale;
    const QSize points = (QSizeF(size()) * scale).toSize();
    const int top = finderDiskDividerHeight + finderDiskHeaderHeight;
    // Placed 12 points from the right edge and centred in the header below the divider. Truncation
    // keeps the top on a whole point: a 21-point button gives 1 + trunc(4.5) = 5.
    const QPointF ejectAll(points.width() - FinderDiskRow::inset - m_ejectAllSize.width(),
                           finderDiskDividerHeight
                               + std::trunc((finderDiskHeaderHeight - m_ejectAllSize.height()) / 2));
    m_ejectAll->move(logicalFromRoot(ejectAll, scale));
    // The list gets what is left under the 31 points of divider and header, and no height at all
    // in a section shorter than that.
    m_list->setGeometry(logicalFromRoot(QRectF(0, top, points.width(), std::max(0, points.height() - top)), scale));
}

void FinderDiskSection::resizeEvent(QResizeEvent *) { layoutChildren(); }

void FinderDiskSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.scale(1 / m_rootScale, 1 / m_rootScale);
    const int width = int(std::lround(this->width() * m_rootScale));
    const int inset = FinderDiskRow::inset;
    painter.fillRect(QRectF(inset, 0, std::max(0, width - 2 * inset), finderDiskDividerHeight),
                     SemanticColors::withOpacity(SemanticColors::primary(palette()), 0.09));

    // The header: "Disks", the count, then the eject-all button at the trailing edge.
    const QColor secondary = finderDiskSecondary(*this);
    const QFont title = finderDiskFont(font(), TypographyRole::metadata, QFont::Medium);
    const QFont count = finderDiskFont(font(), TypographyRole::metadata, QFont::Normal);
    const QRectF header(inset, finderDiskDividerHeight, std::max(0, width - 2 * inset), finderDiskHeaderHeight);
    painter.setPen(secondary);
    painter.setFont(title);
    const QString disks = QStringLiteral("Disks");
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, disks);
    painter.setFont(count);
    // The count follows the title, measured in the title's own medium weight, after a gap of 6
    // points.
    const double countLeft = QFontMetricsF(title).horizontalAdvance(disks) + 6;
    // The number is read from the controller at each paint, not from the rows, and written in the
    // default locale's format.
    painter.drawText(header.adjusted(countLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QLocale().toString(static_cast<qlonglong>(m_model->disks().size())));
}

} // namespace Vorazar

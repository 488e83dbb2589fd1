/*
 * Builds the settings section that starts and cancels the virtual-monitor experiment and shows its
 * outcome. Clicks go straight to the probe, and its answers come back through the published values
 * the constructor subscribes to: a change queues refresh(), which reads the probe's state afresh
 * and sets the widgets from it. The section keeps no run state of its own, so the probe must
 * outlive it. frameBox() makes the two picture boxes that refresh() fills and frameTexts() reads,
 * and hiding the section cancels the run.
 */
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbeSection.h"

#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SettingsStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace Vorazar {

namespace {

// Both boxes share one height, so the row keeps its size whatever the shape of the captured
// frames.
constexpr int probeFrameHeight = 120;

// The image (scaled to fit, aspect kept) or the secondary text, on a faint rounded rectangle.
class ProbeFrameSurface final : public QLabel {
public:
    ProbeFrameSurface()
    {
        setAlignment(Qt::AlignCenter);
        setFixedHeight(probeFrameHeight);
        setMinimumWidth(80);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Sets only the picture; the text belongs to the label and is set separately in refresh().
    // None or a null image leaves the box without a picture. The repaint comes later, from the
    // event loop.
    void setImage(std::optional<QImage> image)
    {
        m_image = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SettingsColors::withOpacity(SettingsColors::primary(palette()), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // An optional that holds a value may still hold a null image, which has no size to scale.
        if (m_image && !m_image->isNull()) {
            // The frame is centred and also enlarged if it is smaller: 1280 x 800 in a 300 x 120
            // box becomes 192 x 120, drawn from x = 54, y = 0.
            const QSizeF fitted = QSizeF(m_image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *m_image);
            return;
        }
        QLabel::paintEvent(event);
    }

private:
    std::optional<QImage> m_image;
};

} // namespace

VirtualDisplayPreviewProbeSection::VirtualDisplayPreviewProbeSection(VirtualDisplayPreviewProbe &probe,
                                                                     const SettingsEnvironment &environment,
                                                                     QWidget *parent)
    : SettingsGroup(Options{}, environment, parent)
    , m_probe(probe)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("VirtualDisplayPreviewProbeSection"));
    const InterfaceTypography &type = environment.typography;
    addRow(makeSettingsText(QStringLiteral("Dev experiment"), type.controlTitle(), false));
    addRow(makeSettingsText(QStringLiteral("Creates a temporary virtual monitor and a disposable test window to check "
                                           "whether restoring it offscreen produces fresh preview content. Your "
                                           "application windows are not moved."),
                            type.supporting(), true));

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_run = new QPushButton(QStringLiteral("Run Virtual Display Experiment"));
    // In a dialog an auto-default button can be pressed by Return, which would start a run by
    // accident.
    m_run->setAutoDefault(false);
    m_progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator; the probe publishes no measure of
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(48);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    rowLayout->addWidget(m_run, 0, Qt::AlignVCenter);
    rowLayout->addWidget(m_progress, 0, Qt::AlignVCenter);
    rowLayout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    rowLayout->addStretch(1);
    connect(m_run, &QPushButton::clicked, this, [this] { m_probe.start(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_probe.cancel(); });
    addRow(row);

    m_message = makeSettingsText(QString(), type.metadata(), false);
    // QLabel otherwise guesses the format, and a message that looks like markup would be rendered
    // instead of shown literally.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setWordWrap(true);
    addRow(m_message);

    m_frames = new QWidget;
    auto *framesLayout = new QHBoxLayout(m_frames);
    framesLayout->setContentsMargins(0, 0, 0, 0);
    framesLayout->setSpacing(16);
    framesLayout->addWidget(frameBox(QStringLiteral("While minimized"), &m_minimizedPicture), 1, Qt::AlignTop);
    framesLayout->addWidget(frameBox(QStringLiteral("After offscreen restore"), &m_refreshedPicture), 1, Qt::AlignTop);
    addRow(m_frames);

    // Queued, so refresh() runs from the event loop and not in the middle of the probe's change.
    // Several changes in a row queue several refreshes, which is harmless as each reads the
    // current values. With `this` as the context, calls still waiting are dropped when the section
    // ends.
    const auto changed = [this](const auto &) {
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    };
    m_subscriptions.push_back(m_probe.isRunning.subscribe(changed));
    m_subscriptions.push_back(m_probe.message.subscribe(changed));
    m_subscriptions.push_back(m_probe.result.subscribe(changed));
    // Without this first call the progress bar and Cancel would show before any run. It also picks
    // up a run or result the probe already has.
    refresh();
}

VirtualDisplayPreviewProbeSection::~VirtualDisplayPreviewProbeSection() = default;

// Hands the surface back as a plain QLabel, since the header does not know ProbeFrameSurface; the
// box itself is returned for the layout.
QWidget *VirtualDisplayPreviewProbeSection::frameBox(const QString &title, QLabel **picture)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QFont titleFont = m_environment.typography.metadata();
    titleFont.setWeight(QFont::Medium);
    auto *titleLabel = makeSettingsText(title, titleFont, false);
    // frameTexts() finds the titles by this name.
    titleLabel->setObjectName(QStringLiteral("frameTitle"));
    layout->addWidget(titleLabel);
    auto *surface = new ProbeFrameSurface;
    surface->setFont(m_environment.typography.metadata());
    SettingsColors::makeSecondary(*surface);
    layout->addWidget(surface);
    *picture = surface;
    return box;
}

void VirtualDisplayPreviewProbeSection::refresh()
{
    const bool running = m_probe.isRunning.value();
    m_run->setEnabled(!running);
    m_progress->setVisible(running);
    m_cancel->setVisible(running);
    m_message->setText(m_probe.message.value());
    const auto &result = m_probe.result.value();
    m_frames->setVisible(result.has_value());
    const auto show = [](QLabel *label, std::optional<QImage> image) {
        label->setText(image ? QString() : QStringLiteral("No minimized frame available"));
        // The cast holds only because frameBox() is what fills both pointers.
        static_cast<ProbeFrameSurface *>(label)->setImage(std::move(image));
    };
    show(m_minimizedPicture, result ? result->minimizedImage : std::nullopt);
    // Wrapped whenever there is a result, so beside a result this box never says that a frame is
    // missing; only the minimized one can.
    show(m_refreshedPicture, result ? std::optional<QImage>(result->refreshedImage) : std::nullopt);
}

// With both images the list is the two titles; with no minimized image it has one more entry.
// Before any result it has four, as refresh() then puts the text in both boxes, though they are
// hidden.
QStringList VirtualDisplayPreviewProbeSection::frameTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_frames->findChildren<QLabel *>(QStringLiteral("frameTitle")))
        texts << label->text();
    for (const QLabel *label : {m_minimizedPicture, m_refreshedPicture})
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

void VirtualDisplayPreviewProbeSection::hideEvent(QHideEvent *event)
{
    SettingsGroup::hideEvent(event);
    // Does nothing when no run is on. The buttons follow later, when isRunning changes.
    m_probe.cancel();
}

} // namespace Vorazar

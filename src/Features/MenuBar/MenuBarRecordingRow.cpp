/*
 * Shows the state of a recording as a symbol, two lines of text and either two buttons or a
 * progress bar. The constructor builds all the widgets and connects the pulse; setPresentation
 * then fills them and starts or stops the pulse. Both setPresentation and each pulse step end in
 * paintSymbol, which draws from the symbol name and colour stored by the last setPresentation
 * call, so those must be set before the pulse starts.
 */
#include "Features/MenuBar/MenuBarRecordingRow.h"

#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace Vorazar {

namespace {

constexpr int symbolSize = 18;

// Neutral, like a value outside the enum, falls through to the palette's secondary colour; the
// other accents are fixed and ignore the palette.
QColor accentColor(IssueDemoAccent accent, const QPalette &palette)
{
    switch (accent) {
    case IssueDemoAccent::recording:
        return QColor(Qt::red);
    case IssueDemoAccent::finalizing:
        return QColor(255, 149, 0);
    case IssueDemoAccent::neutral:
        break;
    }
    return SemanticColors::secondary(palette);
}

} // namespace

QVariantAnimation *makeRecordingPulse(QObject *parent)
{
    auto *pulse = new QVariantAnimation(parent);
    pulse->setStartValue(1.0);
    // The low point lies halfway, and the values between are interpolated linearly: at 300 ms of
    // the 1200 the opacity is 0.675. Start and end are equal, so the loop has no visible jump.
    pulse->setKeyValueAt(0.5, 0.35);
    pulse->setEndValue(1.0);
    pulse->setDuration(1200);
    // A loop count of -1 repeats until stop() is called.
    pulse->setLoopCount(-1);
    return pulse;
}

MenuBarRecordingRow::MenuBarRecordingRow(std::function<void()> markIssue, std::function<void()> stop, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MenuBarRecordingRow"));
    const InterfaceTypography typography(font());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    row->addWidget(m_symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(this);
    QFont titleFont = typography.supporting();
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(this);
    m_subtitle->setFont(typography.metadata());
    // Changes a copy of the label's palette, so the title keeps the normal text colour.
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, SemanticColors::secondary(palette()));
    m_subtitle->setPalette(subtitlePalette);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    row->addStretch(1);

    m_mark = new QPushButton(QStringLiteral("Mark"), this);
    m_mark->setDefault(true);
    m_mark->setToolTip(QStringLiteral("Mark this moment as where the problem appears"));
    // The callback is moved into the lambda and lives as long as the connection. It may be empty,
    // hence the check before the call.
    connect(m_mark, &QPushButton::clicked, this, [markIssue = std::move(markIssue)] {
        if (markIssue)
            markIssue();
    });
    m_stop = new QToolButton(this);
    m_stop->setIcon(SymbolGlyph::icon(QStringLiteral("stop.fill"), palette().color(QPalette::ButtonText)));
    m_stop->setToolTip(QStringLiteral("Stop and create bundle"));
    m_stop->setAccessibleName(QStringLiteral("Stop and create bundle"));
    connect(m_stop, &QToolButton::clicked, this, [stop = std::move(stop)] {
        if (stop)
            stop();
    });
    m_progress = new QProgressBar(this);
    // Equal minimum and maximum make Qt show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(48);
    row->addWidget(m_mark);
    row->addWidget(m_stop);
    row->addWidget(m_progress);

    m_pulse = makeRecordingPulse(this);
    connect(m_pulse, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { paintSymbol(value.toDouble()); });
}

void MenuBarRecordingRow::setPresentation(const IssueDemoMenuPresentation &presentation, bool reduceMotion)
{
    m_title->setText(presentation.title);
    m_subtitle->setText(presentation.subtitle);
    m_systemImage = presentation.systemImage;
    // The colour is resolved against the palette now and stored, so a later palette change shows
    // only after the next call.
    m_color = accentColor(presentation.accent, palette());
    m_mark->setVisible(presentation.showsRecordingControls);
    m_stop->setVisible(presentation.showsRecordingControls);
    // The recording controls win: if the presentation asks for both, the progress bar stays
    // hidden.
    m_progress->setVisible(!presentation.showsRecordingControls && presentation.showsProgress);
    const bool pulses = presentation.pulses && !reduceMotion;
    // A pulse already running is left alone, so repeated updates during a recording do not throw
    // it back to the start.
    if (pulses && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    else if (!pulses)
        m_pulse->stop();
    // Without a pulse nothing else would draw the symbol, and a pulse just stopped may have left
    // it faded. While the pulse runs, its next step paints over this.
    paintSymbol(1.0);
}

QString MenuBarRecordingRow::title() const { return m_title->text(); }

QString MenuBarRecordingRow::subtitle() const { return m_subtitle->text(); }

bool MenuBarRecordingRow::isPulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

// Draws the pixmap anew for each opacity, at the widget's device pixel ratio so that it stays
// sharp on scaled screens.
void MenuBarRecordingRow::paintSymbol(double opacity)
{
    m_symbol->setPixmap(SymbolGlyph::draw(m_systemImage, symbolSize, SemanticColors::withOpacity(m_color, opacity),
                                          devicePixelRatioF()));
}

} // namespace Vorazar

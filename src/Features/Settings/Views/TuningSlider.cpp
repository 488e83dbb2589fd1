/*
 * Maps one numeric setting onto an integer Qt slider and keeps the value being dragged apart from
 * the stored one. A press opens a draft, each move replaces it and passes it to the preview
 * callback, and the release stores it and ends the preview; a move outside a drag, such as an
 * arrow key, is stored at once. The widgets are redrawn through updateView, which moves the slider
 * under a guard flag so that its own write does not come back as user input. m_lastCommitted holds
 * the stored value last seen, which lets refresh recognize a change made elsewhere.
 */
#include "Features/Settings/Views/TuningSlider.h"

#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vorazar {

namespace {

// A continuous slider moves in about this many steps across its range.
constexpr int continuousPositions = 1000;

// What one arrow-key press moves a continuous slider by: one unit of the last decimal shown.
double keyStepOf(const TuningControl &control) { return std::pow(10.0, -std::max(0, control.precision)); }

} // namespace

TuningSlider::TuningSlider(TuningControl control, SettingsBinding<double> value,
                           std::function<void(std::optional<double>)> onPreviewChanged,
                           const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_control(std::move(control))
    , m_value(std::move(value))
    , m_onPreviewChanged(std::move(onPreviewChanged))
    , m_lastCommitted(m_value.get())
{
    const double span = m_control.range.upper - m_control.range.lower;
    int keyPositions = 1;
    // With a step, each slider position is one step: a range of 0 to 40 in steps of 2 has 20
    // positions and an arrow key moves by one.
    if (m_control.step && *m_control.step > 0 && span > 0) {
        m_positions = std::max(1, int(std::lround(span / *m_control.step)));
    } else {
        // Fine positions for dragging, a whole number of them per key step.
        const int keySteps = span > 0 ? std::max(1, int(std::lround(span / keyStepOf(m_control)))) : 1;
        // A range of 0 to 50 shown without decimals has 50 key steps of 20 positions, 1000 in all.
        // With two decimals it has 5000 key steps; 1000 / 5000 rounds to 0 and is raised to 1, so
        // there are 5000 positions.
        keyPositions = std::max(1, int(std::lround(double(continuousPositions) / keySteps)));
        m_positions = keySteps * keyPositions;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_header = new SettingsSliderHeader(m_control.title, m_control.formatted(displayedValue()), environment);
    top->addWidget(m_header, 1);
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setFlat(true);
    m_reset->setAccessibleName(QStringLiteral("Restore default ") + m_control.title);
    top->addWidget(m_reset);
    layout->addLayout(top);

    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, m_positions);
    m_slider->setSingleStep(keyPositions);
    m_slider->setPageStep(keyPositions * 10);
    m_slider->setAccessibleName(m_control.title);
    layout->addWidget(m_slider);
    if (!m_control.detail.isEmpty())
        layout->addWidget(makeSettingsText(m_control.detail, environment.typography.metadata(), true));
    settingsAnchor(*this, m_control.title);

    connect(m_slider, &QSlider::sliderPressed, this, [this] { editingChanged(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { editingChanged(false); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) { sliderWrote(position); });
    connect(m_reset, &QPushButton::clicked, this, [this] { restoreDefault(); });
    updateView();
}

TuningSlider::~TuningSlider()
{
    // The draft is stored, but the preview is not told: whoever shows it may be gone already
    // (a page is deleted with its children, and no hide event reaches them first).
    if (const std::optional<double> draft = std::exchange(m_draft, std::nullopt))
        m_value.set(*draft);
}

double TuningSlider::displayedValue() const { return m_draft.value_or(m_value.get()); }

double TuningSlider::valueAt(int position) const
{
    const double fraction = double(position) / m_positions;
    const double value = m_control.range.lower + fraction * (m_control.range.upper - m_control.range.lower);
    // The value shown, not a long fraction of it, is what is stored in the file a person edits.
    const double scale = std::pow(10.0, std::max(0, m_control.precision));
    // Clamped after rounding, because rounding can pass a bound with more decimals than are shown:
    // an upper bound of 0.25 at one decimal would become 0.3.
    return std::clamp(std::round(value * scale) / scale, m_control.range.lower, m_control.range.upper);
}

// Inverts valueAt only up to its rounding: on 0 to 50 without decimals, position 333 of 1000 gives
// 17, which maps back to 340. A stored value outside the range lands on the nearest end.
int TuningSlider::positionOf(double value) const
{
    const double span = m_control.range.upper - m_control.range.lower;
    if (span <= 0)
        return 0;
    return std::clamp(int(std::lround((value - m_control.range.lower) / span * m_positions)), 0, m_positions);
}

void TuningSlider::sliderWrote(int position)
{
    if (m_updatingSlider)
        return;
    const double v = valueAt(position);
    if (m_isEditing) {
        m_draft = v;
        if (m_onPreviewChanged)
            m_onPreviewChanged(v);
        updateView();
        return;
    }
    // No draft exists on this path, so the write goes straight to the setting and refresh then
    // records it as seen.
    m_value.set(v);
    refresh();
}

void TuningSlider::editingChanged(bool editing)
{
    m_isEditing = editing;
    if (editing) {
        // Starting from the stored value means that a press without a move writes the same value
        // back.
        m_draft = m_value.get();
        if (m_onPreviewChanged)
            m_onPreviewChanged(*m_draft);
        updateView();
    } else {
        commitDraft();
    }
}

void TuningSlider::commitDraft()
{
    if (m_draft) {
        const double draft = *m_draft;
        // Cleared before the write, so that if the setter leads to a redraw, displayedValue
        // already reads the setting.
        m_draft.reset();
        m_value.set(draft);
    }
    endPreview();
    m_lastCommitted = m_value.get();
    updateView();
}

void TuningSlider::restoreDefault()
{
    // A draft is dropped here, not stored, so the default is the only value written.
    m_draft.reset();
    endPreview();
    m_value.set(PreferencesStore::defaultValue(m_control.keyPath));
    m_lastCommitted = m_value.get();
    updateView();
}

void TuningSlider::endPreview()
{
    if (m_onPreviewChanged)
        m_onPreviewChanged(std::nullopt);
}

void TuningSlider::refresh()
{
    const double committed = m_value.get();
    // After this slider's own commit the two are equal, so a refresh only redraws. An unrelated
    // refresh during a drag likewise leaves the draft alone.
    if (committed != m_lastCommitted) {
        m_lastCommitted = committed;
        m_draft.reset();
        endPreview();
    }
    updateView();
}

void TuningSlider::hideEvent(QHideEvent *event)
{
    // A drag interrupted by leaving the page is still saved.
    if (m_draft) {
        // The release may not arrive once the slider is hidden; left set, the flag would turn
        // later key presses into drafts.
        m_isEditing = false;
        commitDraft();
    }
    QWidget::hideEvent(event);
}

void TuningSlider::updateView()
{
    const double shown = displayedValue();
    m_header->setValue(m_control.formatted(shown));
    m_slider->setAccessibleDescription(m_control.formatted(shown));
    m_reset->setEnabled(m_draft.has_value() || m_value.get() != PreferencesStore::defaultValue(m_control.keyPath));
    // While the handle is held it follows the pointer, and the rounded value would tug it away.
    // setValue emits valueChanged before it returns, so the flag covers exactly this write.
    if (!m_slider->isSliderDown()) {
        m_updatingSlider = true;
        m_slider->setValue(positionOf(shown));
        m_updatingSlider = false;
    }
}

} // namespace Vorazar

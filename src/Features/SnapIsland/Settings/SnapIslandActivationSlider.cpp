/*
 * Edits one stored number with a slider whose integer positions stand for steps above the draft's
 * lower bound. Pressing the knob opens a draft, moves go through the draft, and release, hiding or
 * destruction commits what is left of it. Stored values pass through store(), which writes the
 * binding and then refreshes, except in the destructor. updateView() derives the header, the
 * accessible text, the Reset button and the knob from the stored value and the draft together.
 */
#include "Features/SnapIsland/Settings/SnapIslandActivationSlider.h"

#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsRows.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// NaN counts as equal to NaN, so a stored NaN is not a change on every refresh.
bool sameActivationValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

// A step of zero or less becomes 1, since positionOf() divides by it. m_lastStored reads the
// member m_value, because the parameter has already been moved from.
SnapIslandActivationSlider::SnapIslandActivationSlider(const QString &title, SettingsBinding<double> value, double step,
                                                       const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_value(std::move(value))
    , m_step(step > 0 ? step : 1)
    , m_draft(SnapIslandActivationDraft::forTitle(title))
    , m_lastStored(m_value.get())
{
    const QString lowered = title.toLower();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    m_header = new SettingsSliderHeader(title, QString(), environment);
    top->addWidget(m_header, 1);
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setFlat(true);
    m_reset->setAccessibleName(QStringLiteral("Restore default activation ") + lowered);
    top->addWidget(m_reset);
    layout->addLayout(top);

    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, positionOf(m_draft.upperBound));
    m_slider->setAccessibleName(QStringLiteral("Activation area ") + lowered);
    layout->addWidget(m_slider);
    settingsAnchor(*this, QStringLiteral("Activation ") + lowered);

    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        m_draft.beginEditing(m_value.get());
        updateView();
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (const std::optional<double> committed = m_draft.endEditing())
            store(*committed);
        updateView();
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) { sliderWrote(position); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        store(m_draft.reset());
        updateView();
    });
    updateView();
}

SnapIslandActivationSlider::~SnapIslandActivationSlider()
{
    // Written straight to the binding: store() would also refresh a view that is going away.
    if (const std::optional<double> committed = m_draft.commit())
        m_value.set(*committed);
}

double SnapIslandActivationSlider::valueAt(int position) const { return m_draft.lowerBound + position * m_step; }

int SnapIslandActivationSlider::positionOf(double value) const
{
    // Rounds to the nearest step: with a step of 20, a value 30 above the lower bound is 1.5 steps
    // and gives position 2. Values below the bound give 0.
    return std::max(0, int(std::lround((value - m_draft.lowerBound) / m_step)));
}

void SnapIslandActivationSlider::store(double value)
{
    m_value.set(value);
    refresh();
}

void SnapIslandActivationSlider::sliderWrote(int position)
{
    // setValue() in updateView() emits valueChanged too. Without this guard, merely showing a
    // value between two steps would store the rounded one.
    if (m_updatingSlider)
        return;
    // A value handed back is stored at once; otherwise it stays in the draft and only the view
    // changes.
    if (const std::optional<double> now = m_draft.write(valueAt(position)))
        store(*now);
    updateView();
}

void SnapIslandActivationSlider::refresh()
{
    const double stored = m_value.get();
    const bool changed = !sameActivationValue(stored, m_lastStored);
    // The draft is told only of a real change, so a refresh for another reason leaves a drag
    // alone.
    if (changed) {
        m_lastStored = stored;
        m_draft.storedValueChanged();
    }
    // A change made elsewhere during a drag moves the held knob too.
    updateView(changed);
}

void SnapIslandActivationSlider::hideEvent(QHideEvent *event)
{
    // Leaving the page mid-drag keeps the dragged value.
    m_draft.isEditing = false;
    if (const std::optional<double> committed = m_draft.commit())
        store(*committed);
    QWidget::hideEvent(event);
}

QString SnapIslandActivationSlider::headerValue() const { return m_header->value(); }

void SnapIslandActivationSlider::updateView(bool moveHeldKnob)
{
    const double stored = m_value.get();
    const double shown = m_draft.displayed(stored);
    m_header->setValue(snapIslandPointsText(shown, u"px"));
    m_slider->setAccessibleDescription(snapIslandPointsText(shown, u"pixels"));
    m_reset->setEnabled(m_draft.canReset(stored));
    if (moveHeldKnob || !m_slider->isSliderDown()) {
        m_updatingSlider = true;
        m_slider->setValue(positionOf(shown));
        m_updatingSlider = false;
    }
}

} // namespace Vorazar

/*
 * Supplies the small building blocks of settings pages: text labels, a divider, a button, and rows
 * that pair a label with a switch or a value. Most of the text goes through makeSettingsText(), so
 * it wraps and is shown as plain text. The toggle row is the one part with two-way state: clicks
 * on its label or switch write to the binding, and its refresh() copies the binding back to the
 * switch. The other rows are filled at construction.
 */
#include "Features/Settings/Views/SettingsRows.h"

#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

QLabel *makeSettingsText(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // With the Minimum policy the size hint is the least height the label accepts, so a layout may
    // give it more but should not squeeze wrapped lines.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    if (secondary)
        SettingsColors::makeSecondary(*label);
    return label;
}

QFrame *makeSettingsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPushButton *makeSettingsLeadingButton(const QString &title)
{
    auto *button = new QPushButton(title);
    // Maximum keeps the button from growing past its size hint, so it stays as wide as its title
    // in a wide column.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

SettingsClickableLabel::SettingsClickableLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

void SettingsClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside the label counts, so pressing and then dragging off it cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

SettingsToggleRow::SettingsToggleRow(const QString &label, SettingsBinding<bool> value,
                                     const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_label(new SettingsClickableLabel(label))
    , m_toggle(new SwitchToggle)
{
    m_label->setFont(environment.typography.controlTitle());
    // The switch carries the label for assistive technology; the visible label is only a target.
    m_label->setAccessibleName(QString());
    m_toggle->setAccessibleName(label);
    auto *row = new SettingsControlRow(m_label, m_toggle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row);
    // The switch takes its first state before any handler is connected, so building the row cannot
    // write to the binding.
    refresh();
    // A click on the label inverts the stored value, not the switch. If the binding holds false,
    // it is set to true and refresh() then moves the switch with its signals blocked, so the
    // handler below does not write a second time. The enabled test also covers a disabled parent,
    // since a child of a disabled widget counts as disabled.
    QObject::connect(m_label, &SettingsClickableLabel::clicked, this, [this] {
        if (m_toggle->isEnabled())
            m_value.set(!m_value.get());
        refresh();
    });
    // Handles the switch itself being toggled. Reading the binding back afterwards returns the
    // switch to the stored value if the binding did not accept the change.
    QObject::connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_value.get())
            m_value.set(on);
        refresh();
    });
}

// The binding is the source of truth and the switch merely mirrors it. Blocking signals keeps
// setChecked() from being taken for a user's toggle, which would call this method again.
void SettingsToggleRow::refresh()
{
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(m_value.get());
    m_toggle->update();
}

SettingsValueRow::SettingsValueRow(const QString &label, const QString &value, const SettingsEnvironment &environment,
                                   QWidget *parent)
    : QWidget(parent)
{
    QLabel *labelView = makeSettingsText(label, font(), true);
    m_value = makeSettingsText(value, environment.typography.controlTitle(), false);
    // Top alignment keeps the value level with the first line of a label that wraps.
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsControlRow(labelView, m_value));
}

SettingsLabel::SettingsLabel(const QString &title, std::optional<QString> detail, std::optional<QString> systemImage,
                             const SettingsEnvironment &environment, std::optional<QColor> tint, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (systemImage) {
        auto *icon = new QLabel;
        // A given tint wins over the accent colour. The pixmap is drawn once, so its colour and
        // pixel ratio stay as they were at construction.
        const QColor color = tint.value_or(SettingsColors::accent(palette()));
        icon->setPixmap(SymbolGlyph::draw(*systemImage, 18, color, devicePixelRatioF()));
        icon->setFixedWidth(18);
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        icon->setAccessibleName(QString());
        icon->setObjectName(QStringLiteral("settingsLabelIcon"));
        layout->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(makeSettingsText(title, environment.typography.controlTitle(), false));
    if (detail)
        text->addWidget(makeSettingsText(*detail, environment.typography.supporting(), true));
    layout->addLayout(text, 1);
    settingsAnchor(*this, title);
}

SettingsSliderHeader::SettingsSliderHeader(const QString &title, const QString &value,
                                           const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Both labels fill the line's height and centre their text in it, as the row's Reset link
    // does: the title, the value and the link stand on one line.
    layout->addWidget(makeSettingsText(title, environment.typography.controlTitle(), false), 1);
    m_value = new QLabel(value);
    m_value->setFont(environment.typography.controlTitle());
    m_value->setTextFormat(Qt::PlainText);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value keeps the width of its text while the title takes the remaining space and wraps if
    // it must.
    m_value->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_value);
}

void SettingsSliderHeader::setValue(const QString &value) { m_value->setText(value); }

QString SettingsSliderHeader::value() const { return m_value->text(); }

} // namespace Vorazar

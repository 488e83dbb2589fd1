/*
 * Builds the settings row that tells of one rival window manager whose shortcuts may clash with
 * ours, and lets the clashing ones be recorded anew in place. The constructor lays out the texts
 * from the row's own conflict and, per collision, adds an entry to m_collisions and a recorder to
 * m_collisionRecorders, the two lists sharing one index. The texts are not revised afterwards:
 * refresh() touches just the recorders, replacing one when its action's editability flips.
 * makeRecorder() serves both paths and reads the entry's stored state, so that state has to be
 * current before the call.
 */
#include "Features/Layouts/Settings/RivalAppConflictRow.h"

#include "Features/Layouts/Settings/SelectionDetail.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Vorazar {

RivalAppConflictRow::RivalAppConflictRow(RivalAppConflict conflict, PreferencesStore &preferences,
                                         ShortcutRecorderContext recorders, const SettingsEnvironment &environment,
                                         QWidget *parent)
    : QWidget(parent)
    , m_conflict(std::move(conflict))
    , m_preferences(preferences)
    , m_recorders(std::move(recorders))
{
    setAttribute(Qt::WA_MacSmallSize);
    setObjectName(QStringLiteral("rivalConflict-") + m_conflict.id());
    setAccessibleName(m_conflict.app.name);
    const InterfaceTypography &type = environment.typography;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *symbol = new QLabel;
    symbol->setPixmap(SymbolGlyph::draw(QStringLiteral("keyboard.badge.eye"), 18, SettingsColors::secondary(palette()),
                                        devicePixelRatioF()));
    // The symbol is decoration: with an empty name it adds nothing to what the texts beside it
    // already say.
    symbol->setAccessibleName(QString());
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(makeSettingsText(m_conflict.app.name, type.controlTitle(), false));
    names->addWidget(makeSettingsText(evidenceLabel(m_conflict.certainty), type.metadata(), true));
    header->addLayout(names, 1);
    header->addSpacing(8);
    // The running state is a snapshot, since m_conflict is not changed after construction; showing
    // a new state takes a new row.
    m_running = makeSettingsText(runningText(), type.metadata(), true);
    // Kept on one line, so the names, which have the stretch, are what wraps when the row is
    // narrow.
    m_running->setWordWrap(false);
    header->addWidget(m_running, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(makeSettingsText(summary(m_conflict.certainty), type.supporting(), true));

    // Without collisions the whole review is left out and m_review stays null, so callers of
    // review() have to check it.
    if (!m_conflict.collisions.isEmpty()) {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 8, 0, 0);
        stack->setSpacing(12);
        stack->addWidget(makeSettingsText(
            QStringLiteral("Record a new Vorazar shortcut, or clear it with Backspace while recording."),
            type.metadata(), true));
        for (const RivalShortcutCollision &collision : m_conflict.collisions) {
            auto *label = new QWidget;
            auto *lines = new QVBoxLayout(label);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(4);
            lines->addWidget(makeSettingsText(Vorazar::title(collision.action), type.controlTitle(), false));
            // The two-argument arg() fills both places in one pass, so a "%2" inside the
            // application's name would stay as it is.
            lines->addWidget(makeSettingsText(
                QStringLiteral("%1: %2").arg(m_conflict.app.name, collision.rivalActionName), type.supporting(), true));
            lines->addWidget(makeSettingsText(collision.wasRead ? QStringLiteral("Read from saved settings")
                                                                : QStringLiteral("App default; may have changed"),
                                              type.metadata(), true));
            // The slot holds the recorder's place in the row: refresh() can swap the recorder
            // inside it without rebuilding the row or the texts beside it.
            auto *slot = new QWidget;
            auto *slotLayout = new QHBoxLayout(slot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            slot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The entry goes in before its recorder is made, because makeRecorder() looks it up by
            // index. For the first collision the size is then 1 and the index passed is 0.
            m_collisions.append({collision.action, slot, canEditShortcut(m_recorders.host, collision.action)});
            m_collisionRecorders.append(makeRecorder(int(m_collisions.size()) - 1));
            stack->addWidget(new SettingsControlRow(label, slot));
        }
        m_reviewLabel = makeSettingsText(reviewTitle(), type.controlTitle(), false);
        m_review = new SettingsDisclosureGroup(m_reviewLabel, content, false);
        column->addWidget(m_review);
    }

    auto *footer = new QVBoxLayout;
    footer->setSpacing(4);
    QFont footerTitle = type.supporting();
    footerTitle.setWeight(QFont::Medium);
    footer->addWidget(
        makeSettingsText(QStringLiteral("Check %1 settings").arg(m_conflict.app.name), footerTitle, false));
    footer->addWidget(makeSettingsText(m_conflict.app.guidance, type.supporting(), true));
    column->addLayout(footer);
}

QString RivalAppConflictRow::evidenceLabel(RivalAppConflict::Certainty certainty)
{
    // There is no default case: `possible` breaks out to the return below, which also serves as
    // the weakest claim for a value outside the enumerators.
    switch (certainty) {
    case RivalAppConflict::Certainty::confirmed:
        return QStringLiteral("Saved shortcut match");
    case RivalAppConflict::Certainty::likely:
        return QStringLiteral("Default shortcut match");
    case RivalAppConflict::Certainty::possible:
        break;
    }
    return QStringLiteral("Possible interference");
}

QString RivalAppConflictRow::summary(RivalAppConflict::Certainty certainty)
{
    switch (certainty) {
    case RivalAppConflict::Certainty::confirmed:
        return QStringLiteral("Saved shortcuts in this app overlap with Vorazar. Review the matches below.");
    case RivalAppConflict::Certainty::likely:
        return QStringLiteral("This app's default shortcuts overlap with Vorazar. Your assignments may differ.");
    case RivalAppConflict::Certainty::possible:
        break;
    }
    return QStringLiteral("This app can intercept key presses. No matching shortcuts were found, but Vorazar "
                          "can\u2019t check every shortcut this app uses.");
}

QString RivalAppConflictRow::runningText() const
{
    return m_conflict.isRunning ? QStringLiteral("Running") : QStringLiteral("Not running");
}

QString RivalAppConflictRow::reviewTitle() const
{
    return QStringLiteral("Review matching shortcuts (%1)").arg(m_conflict.collisions.size());
}

ShortcutCaptureButton *RivalAppConflictRow::makeRecorder(int index)
{
    // The index has to be that of an existing entry; the entry supplies the action, the slot and
    // whether the recorder is enabled.
    Collision &collision = m_collisions[index];
    auto *recorder = new ShortcutCaptureButton(m_recorders, ShortcutTarget::window(collision.action), m_preferences);
    recorder->setEnabled(collision.editable);
    collision.slot->layout()->addWidget(recorder);
    return recorder;
}

void RivalAppConflictRow::refresh()
{
    for (int index = 0; index < m_collisions.size(); ++index) {
        const bool editable = canEditShortcut(m_recorders.host, m_collisions[index].action);
        // A recorder whose editability is unchanged is left alone, so a refresh for some other
        // reason does not cut off a recording in it.
        if (editable == m_collisions[index].editable)
            continue;
        // Stored first, because makeRecorder() enables the new recorder from this value.
        m_collisions[index].editable = editable;
        // Deleting the widget also takes it out of the slot's layout, which leaves the slot empty
        // for its successor. The list holds a dangling pointer until the next line overwrites it.
        delete m_collisionRecorders[index];
        m_collisionRecorders[index] = makeRecorder(index);
    }
}

QStringList RivalAppConflictRow::texts() const
{
    QStringList texts;
    // The search is recursive and ignores visibility, so the texts inside a collapsed review count
    // too. The symbol's label has a pixmap and no text, and is skipped by the check below.
    for (const QLabel *label : findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace Vorazar

#pragma once

#include "Features/Settings/ShortcutListFilter.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Shortcuts/RivalShortcutDetector.h"
#include "Features/Shortcuts/Recording/ShortcutTarget.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutPreset.h"
#include "Features/Shortcuts/SystemShortcut.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Shared/Subscription.h"

#include <QFrame>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;

class QLabel;

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Vorazar {

class PreferencesStore;
class SettingsDisclosureGroup;
class SettingsPageHost;
class SettingsSearchField;
class ShortcutCaptureButton;

// Every window-action and command binding in seven groups, with a search field and two filter
// switches over them, the count of matching rows, the recording help, the layout presets and
// the checks against the system's shortcuts and other window managers. The rows are built once;
// the filter only shows and hides them. Main thread only.
class ShortcutsSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    // Groups of a desktop with Mission Control; one fewer without it.
    static constexpr int groupCount = 7;
    static constexpr int minimumLabelWidth = 180;
    static constexpr int helpWidth = 320;
    static constexpr int helpInset = 16;

    ShortcutsSettingsView(SettingsPageHost &host, PreferencesStore &preferences, const SettingsPageServices &services,
                          const SettingsEnvironment &environment, QWidget *parent = nullptr);
    ~ShortcutsSettingsView() override;

    // The rows the filter lets through, of all groups.
    int matchingShortcutCount() const;
    // Every row of the page, shown or not.
    int totalShortcutCount() const;
    int builtGroupCount() const { return int(m_groups.size()); }
    const ShortcutListFilter &filter() const { return m_filter; }
    std::optional<ShortcutPreset> pendingPreset() const { return m_pendingPreset; }
    const QList<SystemShortcutConflict> &systemConflicts() const { return m_systemConflicts; }
    const QList<RivalAppConflict> &rivalConflicts() const { return m_rivalConflicts; }

    // The note under a row's title; none without one.
    std::optional<QString> actionConflictDetail(WindowAction action) const;
    std::optional<QString> commandSystemConflict(ShortcutCommand command) const;

    void reloadRivals();
    void reloadSystemConflicts();
    // Shows and hides the rows for the filter and redraws every note, count and enablement.
    void refresh();

    // --- Inspection ---
    SettingsSearchField &searchField() const { return *m_searchField; }
    QCheckBox &unassignedToggle() const { return *m_unassigned.box; }
    QCheckBox &conflictsToggle() const { return *m_conflicts.box; }
    QPushButton &unassignedTitle() const { return *m_unassigned.title; }
    QPushButton &conflictsTitle() const { return *m_conflicts.title; }
    QLabel &countLabel() const { return *m_count; }
    QPushButton &helpButton() const { return *m_helpButton; }
    // The open recording help; null while closed.
    QFrame *helpPopover() const { return m_helpPopover; }
    QToolButton &presetsButton() const { return *m_presetsButton; }
    // The open preset confirmation; null while none is pending.
    QMessageBox *presetDialog() const { return m_presetDialog; }
    SettingsDisclosureGroup &checksDisclosure() const { return *m_checks; }
    QString checksTitle() const;
    QPushButton &refreshChecksButton() const { return *m_refreshChecks; }
    // The texts of the checks' entries: title, then detail, per entry.
    QStringList checksEntries() const;
    QWidget &emptyState() const { return *m_emptyState; }
    QPushButton &clearFiltersButton() const { return *m_clearFilters; }
    // A group's box; its rows shown now.
    QWidget &group(int index) const { return *m_groups.at(index).widget; }
    int shownRows(int index) const;
    QString groupTitle(int index) const { return m_groups.at(index).title; }
    // A row by its title; null when none has it.
    QWidget *row(const QString &title) const;
    QFrame *rowDivider(const QString &title) const;
    QLabel *rowNote(const QString &title) const;
    QToolButton *restoreButton(const QString &title) const;
    ShortcutCaptureButton *recorder(const QString &title) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortcutsSettingsView(SettingsPageHost &host, PreferencesStore &preferences, const SettingsPageServices &services,
                          const SettingsEnvironment &environment, QWidget *content, QWidget *parent);

    struct Row {
        ShortcutTarget target;
        QString title;
        int group = 0;
        QWidget *item = nullptr; // the divider and the row, shown and hidden together
        QWidget *widget = nullptr;
        QFrame *divider = nullptr;
        QLabel *note = nullptr;
        QToolButton *restore = nullptr;
        ShortcutCaptureButton *recorder = nullptr;
    };
    struct Group {
        QString title;
        QWidget *widget = nullptr;
    };
    struct FilterToggle {
        QCheckBox *box = nullptr;
        QPushButton *title = nullptr;
    };

    void build(QWidget &content);
    QWidget *filterGroup();
    // `stack` receives the checkbox and its title side by side.
    FilterToggle filterToggle(const QString &title, bool ShortcutListFilter::*flag, QWidget *&stack);
    QWidget *checksDisclosureContent();
    QWidget *makeEmptyState();
    void addGroup(const QString &title, const QString &detail, const QList<ShortcutTarget> &targets,
                  QVBoxLayout &column);
    QWidget *makeRow(Row &row);
    void rebuildChecksEntries();
    void showRecordingHelp();
    void choosePreset(ShortcutPreset preset);
    void presetDialogFinished(bool apply);
    void clearFilters();
    void setQuery(const QString &query);
    void appeared();
    void refreshChecks();

    const Row *findRow(const QString &title) const;
    bool matches(const Row &row) const;
    bool isAssigned(const ShortcutTarget &target) const;
    bool hasConflict(const ShortcutTarget &target) const;
    bool isDefault(const ShortcutTarget &target) const;
    std::optional<QString> actionSystemConflict(WindowAction action) const;
    std::optional<QString> note(const ShortcutTarget &target) const;
    QList<SystemShortcut> systemShortcutList() const;
    bool recorderRecords() const;

    SettingsPageHost &m_host;
    PreferencesStore &m_preferences;
    SettingsPageServices m_services;
    SettingsEnvironment m_environment;

    // The bindings as last published; a subscriber hears a change before the store keeps it.
    WindowActionShortcuts m_shortcuts;
    CommandShortcuts m_commandShortcuts;
    std::optional<QList<SystemShortcut>> m_systemShortcuts;

    ShortcutListFilter m_filter;
    std::optional<ShortcutPreset> m_pendingPreset;
    QList<SystemShortcutConflict> m_systemConflicts;
    QList<RivalAppConflict> m_rivalConflicts;

    std::vector<Row> m_rows;
    std::vector<Group> m_groups;
    SettingsSearchField *m_searchField = nullptr;
    FilterToggle m_unassigned;
    FilterToggle m_conflicts;
    QLabel *m_count = nullptr;
    QPushButton *m_helpButton = nullptr;
    QPointer<QFrame> m_helpPopover;
    QToolButton *m_presetsButton = nullptr;
    QPointer<QMessageBox> m_presetDialog;
    SettingsDisclosureGroup *m_checks = nullptr;
    QLabel *m_checksLabel = nullptr;
    QPushButton *m_refreshChecks = nullptr;
    QWidget *m_checksEntries = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_clearFilters = nullptr;
    bool m_updatingControls = false;
    bool m_subscribing = false; // the first delivery of each subscription is the current value
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar

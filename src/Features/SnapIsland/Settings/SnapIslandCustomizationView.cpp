/*
 * Builds the controls for the island's layouts, appearance and activation area, and the tiles that
 * stand for the chosen layouts. An edit of the configuration changes a copy and assigns it to the
 * preferences; a subscription brings the result back into m_configuration, and refresh() updates
 * the controls from there. The selected layout and the open state of the layout editor live
 * outside, in the page's bindings. No subscription here reports a new selection, so code that sets
 * one calls refresh() itself.
 */
#include "Features/SnapIsland/Settings/SnapIslandCustomizationView.h"

#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/SnapIsland/Settings/SnapIslandActivationSlider.h"
#include "Features/SnapIsland/Settings/SnapIslandEditing.h"
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Vorazar {

// --- Layout tile ---------------------------------------------------------------------------------

SnapIslandLayoutTile::SnapIslandLayoutTile(WindowAction action, int position, int count, bool selected,
                                           InterfaceContrast contrast, std::function<void()> select,
                                           std::function<void()> editPosition, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(action)
    , m_selected(selected)
    , m_contrast(contrast)
    , m_select(std::move(select))
    , m_editPosition(std::move(editPosition))
{
    setObjectName(rawValue(action));
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Edit ") + title(action));
    setAccessibleName(title(action));
    setAccessibleDescription(QStringLiteral("Position %1 of %2").arg(position).arg(count));
    // Serves mouse clicks; plain Space and Return call m_select directly from keyPressEvent() and
    // do not pass through this signal.
    connect(this, &QAbstractButton::clicked, this, [this] { m_select(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    auto *number = new QLabel(QString::number(position));
    QFont numberFont = font();
    numberFont.setPointSizeF(numberFont.pointSizeF() * 0.83);
    numberFont.setWeight(QFont::Medium);
    number->setFont(numberFont);
    // The number and the checkmark both take 20 pixels, with a stretch on each side of the glyph,
    // so the glyph stays centred whether or not the tile is selected.
    number->setFixedWidth(20);
    SettingsColors::makeSecondary(*number);
    top->addWidget(number);
    top->addStretch();
    auto *glyph = new LayoutGlyph(action, LayoutGlyphStyle::neutral);
    glyph->setFixedSize(34, 23);
    top->addWidget(glyph);
    top->addStretch();
    m_checkmark = new QLabel;
    m_checkmark->setFixedWidth(20); // keeps its room when hidden
    top->addWidget(m_checkmark);
    column->addLayout(top);
    auto *name = new QLabel(title(action));
    QFont nameFont = font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    name->setMinimumHeight(32);
    column->addWidget(name);
    column->addStretch();
    // The children let mouse events through, so a press on the glyph or the name counts as a press
    // on the tile.
    for (QWidget *child : {static_cast<QWidget *>(number), static_cast<QWidget *>(glyph),
                           static_cast<QWidget *>(m_checkmark), static_cast<QWidget *>(name)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSelectedTile(selected);
}

void SnapIslandLayoutTile::setSelectedTile(bool selected)
{
    m_selected = selected;
    if (selected) {
        // The pixmap is drawn for the current pixel ratio and in the palette's accent colour at
        // this moment; it is not redrawn until the next call.
        m_checkmark->setPixmap(SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), 16,
                                                 SettingsColors::accent(palette()), devicePixelRatioF()));
    } else {
        m_checkmark->clear();
    }
    update();
}

double SnapIslandLayoutTile::borderOpacity() const { return m_selected ? 1.0 : m_contrast.borderOpacity(0.1, 0.6); }

QSize SnapIslandLayoutTile::sizeHint() const { return layout()->sizeHint(); }

// Space selects the tile; Return selects it and then asks to edit its position, if such a callback
// was given. Other keys, the keypad's Key_Enter among them, go to the base class.
void SnapIslandLayoutTile::keyPressEvent(QKeyEvent *event)
{
    const bool space = event->key() == Qt::Key_Space;
    const bool enter = event->key() == Qt::Key_Return;
    if (!space && !enter) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // With a modifier held, or while disabled, the event is ignored rather than swallowed, so that
    // a parent can still handle it.
    if (!isEnabled() || !KeyPress::isPlain(event->modifiers())) {
        event->ignore();
        return;
    }
    event->accept();
    // Selecting comes first, so m_editPosition runs with this tile's layout already selected.
    m_select();
    if (enter && m_editPosition)
        m_editPosition();
}

void SnapIslandLayoutTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SettingsColors::accent(palette());
    const QColor primary = SettingsColors::primary(palette());
    const double width = borderWidth();
    // A pen paints half its width on either side of the path. Moving the path in by that half
    // keeps the whole border inside the widget; with a width of 2 the path sits 1 in and its
    // radius drops from 8 to 7.
    const QRectF inner = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, SettingsColors::withOpacity(m_selected ? accent : primary, m_selected ? 0.09 : 0.025));
    painter.setPen(QPen(SettingsColors::withOpacity(m_selected ? accent : primary, borderOpacity()), width));
    painter.drawRoundedRect(inner, 8 - width / 2, 8 - width / 2);
    // The dotted ring lies 2 further in than the border, so focus stays visible on a selected
    // tile, whose border has the same accent colour.
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1, Qt::DotLine));
        painter.drawRoundedRect(inner.adjusted(2, 2, -2, -2), 6, 6);
    }
}

// --- Customisation view --------------------------------------------------------------------------

SnapIslandCustomizationView::SnapIslandCustomizationView(Services services, const SettingsEnvironment &environment,
                                                         QWidget *parent, bool inPractice)
    : QWidget(parent)
    , m_bindings(std::move(services.page))
    , m_preferences(services.preferences)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("SnapIslandCustomizationView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *layouts = new SettingsGroup(QStringLiteral("Layouts"), m_environment);
    layouts->addRow(makeSettingsText(QStringLiteral("Choose which layouts appear in Snap Island."),
                                     m_environment.typography.supporting(), true));
    auto *editing = new QWidget;
    auto *editingColumn = new QVBoxLayout(editing);
    editingColumn->setContentsMargins(0, 0, 0, 0);
    editingColumn->setSpacing(16);
    editingColumn->addWidget(makeSettingsText(QStringLiteral("Select a layout to move or remove it."),
                                              m_environment.typography.supporting(), true));
    m_addButton = new QToolButton;
    m_addButton->setText(QStringLiteral("Add layout"));
    m_addButton->setIcon(QIcon(
        SymbolGlyph::draw(QStringLiteral("plus"), 12, palette().color(QPalette::ButtonText), devicePixelRatioF())));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // One click opens the menu, as the button has no action of its own. refresh() fills the menu.
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addMenu = new QMenu(m_addButton);
    m_addButton->setMenu(m_addMenu);
    m_restoreLayouts = new QPushButton(QStringLiteral("Restore default layouts…"));
    connect(m_restoreLayouts, &QPushButton::clicked, this, [this] { showRestoreConfirmation(); });
    editingColumn->addWidget(new SettingsActionRow({m_addButton, m_restoreLayouts}));
    // Only the practice view gets these controls, so every later use of m_selectionControls tests
    // the pointer first.
    if (inPractice) {
        m_selectionControls =
            new SnapIslandSelectionControls({m_preferences, services.scheduler, m_bindings}, m_environment);
        editingColumn->addWidget(m_selectionControls);
    }
    m_tileGrid = new QWidget;
    // Passing m_tileGrid as parent installs the layout on it; refresh() later reaches it through
    // m_tileGrid->layout().
    new SettingsTileGridLayout(5, 150, m_tileGrid);
    editingColumn->addWidget(m_tileGrid);

    m_editingTitle = new QLabel;
    // The binding's getter may be empty, in which case the group starts collapsed.
    m_disclosure = new SettingsDisclosureGroup(m_editingTitle, editing,
                                               m_bindings.isEditingLayouts.get && m_bindings.isEditingLayouts.get(), 8);
    m_disclosure->onExpandedChanged([this](bool expanded) {
        // Nothing is written without a setter, or when the binding already holds this state. The
        // second case also stops an echo when refresh() expands or collapses the group to follow
        // the binding.
        if (!m_bindings.isEditingLayouts.set
            || (m_bindings.isEditingLayouts.get && m_bindings.isEditingLayouts.get() == expanded))
            return;
        // Queued: the page may rebuild its views, this one included, when the binding changes.
        ++m_editingWritesPending;
        // Until the queued call runs, the group and the binding disagree on purpose, and the
        // counter tells refresh() to leave the group alone. If the user expands it while the
        // binding says false, a refresh in between would otherwise collapse it again. With this
        // view as context object, the call is dropped if the view is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, setEditing = m_bindings.isEditingLayouts.set, expanded] {
                // The counter is lowered before setEditing, because that call may cause this view
                // to be deleted and no member may be touched after it.
                --m_editingWritesPending;
                setEditing(expanded);
            },
            Qt::QueuedConnection);
    });
    layouts->addRow(m_disclosure);
    column->addWidget(layouts);

    auto *appearance = new SettingsGroup(QStringLiteral("Appearance"), m_environment);
    appearance->addRow(makeAppearance());
    auto *activation = new SettingsGroup(QStringLiteral("Activation"), m_environment);
    activation->addRow(makeActivation());
    column->addWidget(new SettingsColumns(appearance, activation));

    // The subscriptions come after all the controls are built, since refresh() uses most of them
    // without a null test. Each callback updates its member before it calls refresh(), which reads
    // these copies and not the store.
    m_configuration = m_preferences.snapIslandConfiguration.value();
    m_nearNotch = m_preferences.snapIslandOnlyNearNotch.value();
    m_configurationChanges =
        m_preferences.snapIslandConfiguration.subscribe([this](const SnapIslandConfiguration &configuration) {
            m_configuration = configuration;
            refresh();
        });
    m_nearNotchChanges = m_preferences.snapIslandOnlyNearNotch.subscribe([this](const bool &nearNotch) {
        m_nearNotch = nearNotch;
        refresh();
    });
    m_onlyNotchedDisplays = m_preferences.snapIslandOnlyNotchedDisplays.value();
    m_onlyNotchedDisplaysChanges =
        m_preferences.snapIslandOnlyNotchedDisplays.subscribe([this](const bool &onlyNotched) {
            m_onlyNotchedDisplays = onlyNotched;
            refresh();
        });
}

SnapIslandCustomizationView::~SnapIslandCustomizationView()
{
    // The dialog is a child and would go with the QWidget base, but by then the members of this
    // class are already destroyed. Deleting it here ends it while they still exist.
    if (m_confirmation)
        delete m_confirmation.data();
}

QWidget *SnapIslandCustomizationView::makeAppearance()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A default-constructed configuration is the source of the default values. The restore
    // callbacks capture it by copy, as they outlive this method.
    const SnapIslandConfiguration defaults;
    m_tileSize = new SettingsChoicePicker({.title = QStringLiteral("Tile size"),
                                           .detail = std::nullopt,
                                           .defaultSelection = QVariant(defaults.tileScale),
                                           .onRestore =
                                               [this, defaults] {
                                                   SnapIslandConfiguration next = configuration();
                                                   next.tileScale = defaults.tileScale;
                                                   write(next);
                                               }},
                                          {[this] { return QVariant(configuration().tileScale); },
                                           [this](const QVariant &value) {
                                               // The edit starts from the whole current
                                               // configuration and replaces one field, so the
                                               // layouts and the other settings survive. The other
                                               // setters in this class work the same way.
                                               SnapIslandConfiguration next = configuration();
                                               next.tileScale = value.toDouble();
                                               write(next);
                                           }},
                                          {{QVariant(0.8), QStringLiteral("Small"), std::nullopt},
                                           {QVariant(1.0), QStringLiteral("Medium"), std::nullopt},
                                           {QVariant(1.2), QStringLiteral("Large"), std::nullopt}},
                                          m_environment);
    m_tileSize->setToolTip(QStringLiteral("Choose the size of the layout buttons in the island"));
    column->addWidget(m_tileSize);
    column->addWidget(makeSettingsDivider());
    m_placement = new SettingsChoicePicker(
        {.title = QStringLiteral("Placement"),
         .detail = QStringLiteral("On displays without a notch, both styles float below the menu bar."),
         .defaultSelection = QVariant(defaults.attachesToNotch),
         .onRestore =
             [this, defaults] {
                 SnapIslandConfiguration next = configuration();
                 next.attachesToNotch = defaults.attachesToNotch;
                 write(next);
             }},
        {[this] { return QVariant(configuration().attachesToNotch); },
         [this](const QVariant &value) {
             SnapIslandConfiguration next = configuration();
             next.attachesToNotch = value.toBool();
             write(next);
         }},
        {{QVariant(false), QStringLiteral("Floating"), QStringLiteral("Leave space below the menu bar.")},
         {QVariant(true), QStringLiteral("Attached"), QStringLiteral("Connect the island to the notch.")}},
        m_environment);
    column->addWidget(m_placement);
    m_placementDivider = makeSettingsDivider();
    column->addWidget(m_placementDivider);
    // Without a notch both placements float alike: there is nothing to choose.
    if (!m_bindings.displaysCanHaveNotch) {
        // The divider goes with the picker; otherwise two dividers' worth of spacing would remain
        // around nothing.
        m_placement->hide();
        m_placementDivider->hide();
    }
    m_restoreAppearance = new QPushButton(QStringLiteral("Restore appearance defaults"));
    connect(m_restoreAppearance, &QPushButton::clicked, this, [this] {
        // Two writes, one field each.
        SnapIslandConfiguration scaled = configuration();
        scaled.tileScale = SnapIslandConfiguration{}.tileScale;
        write(scaled);
        // configuration() is read again here and must already contain the first write, which the
        // subscription puts into m_configuration. Reusing an older copy would bring the previous
        // tile size back.
        write(SnapIslandEditing::restoringAppearance(configuration()));
    });
    column->addWidget(m_restoreAppearance, 0, Qt::AlignLeft);
    return box;
}

QWidget *SnapIslandCustomizationView::makeActivation()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Where no display can have a notch, "Notched displays" would switch the island off for good:
    // the choice is offered only to undo it, with the reason.
    m_notchedDisplays =
        new FeatureOptionPicker(FeatureCatalog::snapIslandOnlyNotchedDisplays(), m_preferences, m_environment);
    column->addWidget(m_notchedDisplays);
    m_notchedDisplaysNote = makeSettingsText(QStringLiteral("No display of this desktop has a notch, so Snap Island "
                                                            "opens on none. Choose All displays."),
                                             m_environment.typography.supporting(), true);
    column->addWidget(m_notchedDisplaysNote);
    m_notchedDisplaysDivider = makeSettingsDivider();
    column->addWidget(m_notchedDisplaysDivider);
    // This is a local copy of the catalog's option, so the wording for desktops without a notch
    // affects only this picker and leaves the preference behind it as it is.
    FeatureOption nearTop = FeatureCatalog::snapIslandOnlyNearNotch();
    if (!m_bindings.displaysCanHaveNotch) {
        nearTop.detail = QStringLiteral("Near top center opens layouts when you drag toward the top center of a "
                                        "display. Every drag opens them as soon as you drag a window.");
        nearTop.trueDetail = QStringLiteral("Open near the top center.");
    }
    column->addWidget(new FeatureOptionPicker(nearTop, m_preferences, m_environment));
    column->addWidget(makeSettingsDivider());

    // Label and sliders share one container, so refresh() can disable them together when the
    // activation area does not apply.
    m_activationArea = new QWidget;
    auto *area = new QVBoxLayout(m_activationArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(16);
    area->addWidget(new SettingsLabel(QStringLiteral("Activation area"),
                                      QStringLiteral("How close the pointer must come to the top center while "
                                                     "dragging a window."),
                                      std::nullopt, m_environment));
    m_width = activationSlider(QStringLiteral("Width"), &SnapIslandConfiguration::triggerWidth, 20);
    area->addWidget(m_width);
    m_depth = activationSlider(QStringLiteral("Depth"), &SnapIslandConfiguration::triggerDepth, 4);
    area->addWidget(m_depth);
    column->addWidget(m_activationArea);
    m_activationHint = makeSettingsText(QStringLiteral("Choose Near top center to use the activation area."),
                                        m_environment.typography.supporting(), true);
    column->addWidget(m_activationHint);
    m_restoreActivation = new QPushButton(QStringLiteral("Restore activation area size"));
    connect(m_restoreActivation, &QPushButton::clicked, this, [this] {
        SnapIslandConfiguration widened = configuration();
        widened.triggerWidth = SnapIslandConfiguration{}.triggerWidth;
        write(widened);
        // As with the appearance, the second write builds on a configuration that already holds
        // the default width.
        write(SnapIslandEditing::restoringActivation(configuration()));
    });
    column->addWidget(m_restoreActivation, 0, Qt::AlignLeft);
    return box;
}

// The member pointer lets width and depth share one implementation. The getter reads the field
// anew at each call, so the slider notices changes made elsewhere when it is refreshed; the setter
// replaces that field alone.
SnapIslandActivationSlider *
SnapIslandCustomizationView::activationSlider(const QString &title, double SnapIslandConfiguration::*field, double step)
{
    return new SnapIslandActivationSlider(title,
                                          {[this, field] { return configuration().*field; },
                                           [this, field](const double &value) {
                                               SnapIslandConfiguration next = configuration();
                                               next.*field = value;
                                               write(next);
                                           }},
                                          step, m_environment);
}

// Returns a copy, which callers may change freely before they hand it to write().
SnapIslandConfiguration SnapIslandCustomizationView::configuration() const { return m_configuration; }

// Leaves m_configuration untouched: the subscription updates it, so edits made here and changes
// from elsewhere take the same path.
void SnapIslandCustomizationView::write(const SnapIslandConfiguration &configuration)
{
    m_preferences.snapIslandConfiguration = configuration;
}

// The edit yields a configuration and the selection that belongs to it. The configuration is
// written first, so that the new selection is looked up among layouts that include it. The refresh
// caused by that write still sees the old selection, hence the explicit one at the end.
void SnapIslandCustomizationView::add(WindowAction action)
{
    const auto edit = SnapIslandEditing::adding(action, configuration());
    write(edit.configuration);
    m_bindings.selectedLayout.set(edit.selection);
    refresh();
}

void SnapIslandCustomizationView::restoreLayouts()
{
    // The selection is replaced along with the layouts, because the one held until now may not be
    // among the restored ones.
    const auto edit = SnapIslandEditing::restoringLayouts(configuration());
    write(edit.configuration);
    m_bindings.selectedLayout.set(edit.selection);
    refresh();
}

void SnapIslandCustomizationView::showRestoreConfirmation()
{
    // At most one dialog is open at a time. It deletes itself on closing, and m_confirmation has
    // to read as null from then on for the next request to get through.
    if (m_confirmation)
        return;
    auto *sheet = new QMessageBox(QMessageBox::Warning, QStringLiteral("Restore default Snap Island layouts?"),
                                  QStringLiteral("Restore default Snap Island layouts?"), QMessageBox::NoButton, this);
    sheet->setInformativeText(
        QStringLiteral("Replace your layout selection and order. Appearance and activation settings are kept."));
    QPushButton *restore = sheet->addButton(QStringLiteral("Restore Default Layouts"), QMessageBox::DestructiveRole);
    sheet->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Only the destructive button acts; Cancel and Escape leave the configuration alone.
    connect(sheet, &QMessageBox::buttonClicked, this, [this, restore](QAbstractButton *button) {
        if (button == restore)
            restoreLayouts();
    });
    m_confirmation = sheet;
    sheet->open();
}

QString SnapIslandCustomizationView::editingTitle() const { return m_editingTitle->text(); }

// Brings every control in line with the configuration copy, the two notch preferences and the
// page's bindings. It writes no preference, so the subscriptions can call it after any change and
// edits can call it again.
void SnapIslandCustomizationView::refresh()
{
    const SnapIslandConfiguration current = configuration();
    const QList<WindowAction> actions = current.actions();
    // The stored selection is checked against the current layouts. With no result, the comparisons
    // below are false for each tile and none is marked.
    const std::optional<WindowAction> selected = current.selectedAction(m_bindings.selectedLayout.get());

    m_editingTitle->setText(QStringLiteral("Edit layouts (%1)").arg(actions.size()));
    if (m_bindings.isEditingLayouts.get && m_editingWritesPending == 0
        && m_disclosure->isExpanded() != m_bindings.isEditingLayouts.get())
        m_disclosure->setExpanded(m_bindings.isEditingLayouts.get());

    const QList<WindowAction> available = SnapIslandEditing::availableActions(current);
    // The menu is rebuilt from the layouts that can still be added. When none is left the button
    // is disabled, and its tooltip says why.
    m_addMenu->clear();
    for (const WindowAction action : available)
        m_addMenu->addAction(title(action), this, [this, action] { add(action); });
    m_addButton->setEnabled(!available.isEmpty());
    m_addButton->setToolTip(available.isEmpty() ? QStringLiteral("All layouts are already included")
                                                : QStringLiteral("Add a layout at the end of the island"));
    m_restoreLayouts->setEnabled(SnapIslandEditing::canRestoreLayouts(current));

    QList<WindowAction> shown;
    for (const SnapIslandLayoutTile *tile : std::as_const(m_tiles))
        shown << tile->action();
    // With the same layouts in the same order, the tiles are kept and only their marks change, so
    // keyboard focus stays where it is. If two layouts trade places, the lists differ and all
    // tiles are rebuilt, because a tile's position and count are fixed when it is made.
    if (shown == actions) {
        for (SnapIslandLayoutTile *tile : std::as_const(m_tiles))
            tile->setSelectedTile(tile->action() == selected);
    } else {
        // Deleted later: a tile may be rebuilt from its own click or key press.
        for (SnapIslandLayoutTile *tile : std::as_const(m_tiles)) {
            // Hidden at once, since the old tile lives on until the event loop deletes it and
            // would otherwise show beside its replacement.
            tile->hide();
            tile->deleteLater();
        }
        m_tiles.clear();
        for (qsizetype index = 0; index < actions.size(); ++index) {
            const WindowAction action = actions[index];
            // Positions count from 1: index 0 of five layouts is announced as "Position 1 of 5".
            auto *tile = new SnapIslandLayoutTile(
                action, int(index + 1), int(actions.size()), action == selected, m_environment.contrast,
                [this, action] {
                    m_bindings.selectedLayout.set(action);
                    refresh();
                },
                [this] {
                    // Editing a position changes no tile by itself, so only the selection controls
                    // are refreshed here, and only if this view has them.
                    if (m_bindings.editPosition)
                        m_bindings.editPosition();
                    if (m_selectionControls)
                        m_selectionControls->refresh();
                });
            m_tileGrid->layout()->addWidget(tile);
            m_tiles << tile;
        }
    }
    if (m_selectionControls)
        m_selectionControls->refresh();

    m_tileSize->refresh();
    m_placement->refresh();
    m_restoreAppearance->setEnabled(SnapIslandEditing::canRestoreAppearance(current));

    // The picker shows if a display can have a notch, or if the island is limited to notched ones.
    // Without possible notches, a preference of false hides picker and note, and true shows both;
    // where notches are possible, the picker appears without the note.
    const bool offersNotchedDisplays = m_bindings.displaysCanHaveNotch || m_onlyNotchedDisplays;
    m_notchedDisplays->setVisible(offersNotchedDisplays);
    m_notchedDisplaysDivider->setVisible(offersNotchedDisplays);
    m_notchedDisplaysNote->setVisible(!m_bindings.displaysCanHaveNotch && m_onlyNotchedDisplays);
    m_notchedDisplays->refresh();

    const bool nearNotch = m_nearNotch;
    // With the near-notch preference off, the sliders stay visible but disabled, and the hint
    // names the choice that enables them.
    m_activationArea->setEnabled(nearNotch);
    m_activationHint->setVisible(!nearNotch);
    // The sliders compare the stored value with the last one they saw, so this call is how a
    // restore or an outside change reaches them and ends a stale draft.
    m_width->refresh();
    m_depth->refresh();
    m_restoreActivation->setEnabled(SnapIslandEditing::canRestoreActivation(current, nearNotch));
}

} // namespace Vorazar

/*
 * Builds the settings split view and keeps the sidebar, the page or search results, and the stored
 * selection in step. The stored string names a section, and selection() maps it to one the current
 * visibility allows. Text in the search field turns showContent() from the section's page to the
 * results page, and clearing it turns back. Changes in the application or the preferences only
 * schedule refresh(), which rebuilds the sidebar when the visibility differs from the one it was
 * built with. The widgets must exist before any of these methods run, since they use them without
 * null checks.
 */
#include "Features/Settings/Root/SettingsRootView.h"

#include "Features/Shortcuts/Views/ShortcutConflictBannerSlot.h"
#include "Preferences/PermissionService.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/SettingsSearchSelection.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/SettingsSearchResultsPage.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "Shared/UserDefaults.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Set on section rows and left unset on group headings, so its validity tells the two apart.
constexpr int sectionRole = Qt::UserRole + 1;
// The text updateBadges() writes and the delegate paints.
constexpr int badgeRole = Qt::UserRole + 2;

// Draws a row's badge, in the secondary colour, at its trailing edge.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class paints the background, icon and title first, so the badge lies on top of
        // the selection colour.
        QStyledItemDelegate::paint(painter, option, index);
        const QString badge = index.data(badgeRole).toString();
        if (badge.isEmpty())
            return;
        // The painter also serves the rows after this one, so the font and pen must not leak out.
        painter->save();
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.83);
        painter->setFont(font);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : SettingsColors::secondary(option.palette));
        // The right edge moves in by 10 pixels: in a row spanning 0 to 228 the badge ends near
        // 218.
        painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, badge);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // These are minimum heights, 28 for sections and 24 for headings. A base height of 20
        // grows to 28 on a section row, while 32 from a larger font stays 32.
        size.setHeight(std::max(size.height(), index.data(sectionRole).isValid() ? 28 : 24));
        return size;
    }
};

} // namespace

SettingsRootView::SettingsRootView(Services services, bool isDevelopment, QWidget *parent,
                                   const Platform::KeyboardLayout *keyboardLayout)
    : QSplitter(Qt::Horizontal, parent)
    , m_services(std::move(services))
    , m_isDevelopment(isDevelopment)
    , m_environment{InterfaceTypography(QApplication::font()), {}}
    , m_keyboardLayout(keyboardLayout)
{
    setObjectName(QStringLiteral("SettingsRootView"));
    setChildrenCollapsible(false);
    setHandleWidth(1);
    // The order fixes the splitter indexes used below: 0 is the sidebar, 1 the detail column.
    addWidget(makeSidebar());
    addWidget(makeDetail());
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // The splitter fits these values into its real width, so 1000 acts as a weight and not as a
    // fixed size.
    setSizes({sidebarIdealWidth, 1000});

    // Escape and Super+. end the search and take the focus from the field.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::META | Qt::Key_Period)}) {
        auto *exit = new QShortcut(keys, this);
        // Limits the keys to the time when the focus is in this view or a child of it; the default
        // context would cover the whole window.
        exit->setContext(Qt::WidgetWithChildrenShortcut);
        connect(exit, &QShortcut::activated, this, &SettingsRootView::exitSearch);
    }

    // Remembered before the first build, so the refresh() below finds no difference and does not
    // build the sidebar a second time.
    m_sidebarVisibility = visibility();
    rebuildSidebar();
    reconcileSelection();
    showContent();
    m_changes = m_services.applicationWillChange.connect([this] { m_refresh.schedule(); });
    // The master switch is read from the preferences, which announce their own changes.
    m_preferenceChanges = m_services.preferences.objectWillChange().connect([this] { m_refresh.schedule(); });
    // Fills what the steps above leave open, such as the banner. The view is not visible yet, so
    // the pending error and search request wait for showEvent().
    refresh();
}

SettingsRootView::~SettingsRootView() = default;

// Computed afresh on each call. m_sidebarVisibility is the copy the sidebar was last built from,
// kept for comparison in refresh().
ProductFeatureSidebarVisibility SettingsRootView::visibility() const
{
    ProductFeatureSidebarVisibility visibility = m_services.sidebarVisibility();
    // Nothing on a desktop without Mission Control would use its keys.
    if (!m_services.host.desktopHasMissionControl())
        visibility.hiddenFeatures.insert(ProductFeature::missionControl);
    return visibility;
}

QWidget *SettingsRootView::makeSidebar()
{
    m_sidebar = new QWidget;
    m_sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    m_sidebar->setMinimumWidth(sidebarIdealWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    auto *stack = new QVBoxLayout(m_sidebar);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_searchField = new SettingsSearchField({QStringLiteral("Search settings"), QStringLiteral("Search all settings"),
                                             QStringLiteral("Clear search"), true});
    auto *fieldFrame = new QWidget;
    auto *fieldPadding = new QVBoxLayout(fieldFrame);
    fieldPadding->setContentsMargins(12, 12, 12, 12);
    fieldPadding->addWidget(m_searchField);
    stack->addWidget(fieldFrame);
    connect(m_searchField, &SettingsSearchField::textChanged, this, [this] { searchTextChanged(); });
    // Lets eventFilter() see the arrow and Return keys before the line edit handles them.
    m_searchField->lineEdit().installEventFilter(this);

    m_sidebarList = new QListWidget;
    m_sidebarList->setObjectName(QStringLiteral("SettingsSidebarList"));
    m_sidebarList->setFrameShape(QFrame::NoFrame);
    // setItemDelegate() does not take ownership, so the list is made the delegate's parent to have
    // it deleted along.
    m_sidebarList->setItemDelegate(new SidebarRowDelegate(m_sidebarList));
    m_sidebarList->setIconSize(QSize(18, 18));
    m_sidebarList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebarList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Covers mouse and keyboard moves. The flag keeps changes made by the view itself, such as
    // clearing the list, from opening a section.
    connect(m_sidebarList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (m_updatingSidebar || !item || !item->data(sectionRole).isValid())
            return;
        openSection(static_cast<SettingsSection>(item->data(sectionRole).toInt()));
    });
    // A click on the row that is already current raises no currentItemChanged, so it is handled
    // here. A click on another row runs openSection() twice; the second run finds the page already
    // shown and keeps it.
    connect(m_sidebarList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (!m_updatingSidebar && item && item->data(sectionRole).isValid())
            openSection(static_cast<SettingsSection>(item->data(sectionRole).toInt()));
    });
    // The stretch gives the list all spare height, while the search field and the switch keep
    // theirs.
    stack->addWidget(m_sidebarList, 1);
    stack->addWidget(makePowerSwitch());
    return m_sidebar;
}

QWidget *SettingsRootView::makePowerSwitch()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("SettingsPowerSwitch"));
    block->setAccessibleName(QStringLiteral("Enable Vorazar"));
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    stack->addWidget(divider);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 12);
    row->setSpacing(8);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    auto *name = new QLabel(QStringLiteral("Vorazar"));
    QFont nameFont = m_environment.typography.supporting();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    text->addWidget(name);
    m_status = new StatusIndicator(m_services.host.operationalStatus(), true);
    m_status->setFont(m_environment.typography.metadata());
    text->addWidget(m_status);
    row->addLayout(text);
    row->addStretch(1);
    m_powerSwitch = new SwitchToggle;
    m_powerSwitch->setCheckable(true);
    m_powerSwitch->setAccessibleName(QStringLiteral("Enable Vorazar"));
    m_powerSwitch->setChecked(m_services.preferences.masterEnabled.value());
    // The comparison avoids writing back a value the store already holds, which would otherwise
    // announce a change for nothing.
    connect(m_powerSwitch, &SwitchToggle::toggled, this, [this](bool on) {
        if (m_services.preferences.masterEnabled.value() != on)
            m_services.preferences.masterEnabled = on;
    });
    row->addWidget(m_powerSwitch, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    return block;
}

QWidget *SettingsRootView::makeDetail()
{
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("SettingsDetail"));
    auto *stack = new QVBoxLayout(detail);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 0);
    toolbar->addStretch(1);
    m_restoreMenu = new SettingsRestoreMenu(m_services.restoreMenu);
    toolbar->addWidget(m_restoreMenu);
    stack->addLayout(toolbar);

    // Holds the shortcut-change banner while the pending change needs attention.
    m_bannerSlot = new QWidget;
    m_bannerSlot->setObjectName(QStringLiteral("ShortcutChangeBannerSlot"));
    auto *bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden while empty, so the slot takes no room above the page.
    m_bannerSlot->hide();
    stack->addWidget(m_bannerSlot);

    // Holds one widget at a time, the one in m_content. showContent() and showResults() delete the
    // old widget before they add the next.
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_contentLayout, 1);
    return detail;
}

QString SettingsRootView::storedSelection() const
{
    // A refused write leaves the old value in the store, so the value kept in memory has to win.
    if (m_unsavedSelection)
        return *m_unsavedSelection;
    UserDefaults &defaults = m_services.preferences.defaults();
    // With no value stored the result is "general" and nothing is reported. A stored value that
    // cannot be read as a string, or a string naming no section, is reported and also gives
    // "general". The string "features" is returned as it is and left to restoredSettingsSection().
    const std::optional<QString> stored = defaults.stringForKey(selectionKey);
    // A page that does not exist (the obsolete "features" is Edge Snap's) is damage of its line.
    if ((stored && !settingsSectionFromRawValue(*stored) && *stored != QLatin1StringView("features"))
        || (!stored && defaults.hasStoredValue(selectionKey))) {
        defaults.reportDamagedValue(selectionKey, QStringLiteral("names no settings page"),
                                    QStringLiteral("the General page"));
        return QStringLiteral("general");
    }
    return stored.value_or(QStringLiteral("general"));
}

void SettingsRootView::keepSelection(const QString &rawValue)
{
    UserDefaults &defaults = m_services.preferences.defaults();
    // An equal value needs no write, and it makes a value kept in memory obsolete: with "general"
    // stored and another page refused, going back to General drops the refused one here.
    if (defaults.stringForKey(selectionKey) == rawValue) {
        m_unsavedSelection.reset();
        return;
    }
    // Refused (the domain logs why), the selection is kept here: the page shown still follows it.
    if (defaults.set(selectionKey, rawValue))
        m_unsavedSelection.reset();
    else
        m_unsavedSelection = rawValue;
}

// Reconciling may store once more through keepSelection(), which does not reconcile, so the two
// cannot call each other in a loop.
void SettingsRootView::storeSelection(const QString &rawValue)
{
    keepSelection(rawValue);
    reconcileSelection();
}

// A hidden section is mapped to another one only in the returned value; reconcileSelection() is
// what writes the mapped name back.
SettingsSection SettingsRootView::selection() const { return restoredSettingsSection(storedSelection(), visibility()); }

// Spaces alone do not count as a search.
bool SettingsRootView::isSearching() const { return !m_searchField->text().trimmed().isEmpty(); }

// Nothing is cached: each call searches again with the current text, visibility and permission
// state.
QList<SettingsSearchResult> SettingsRootView::matchingSections() const
{
    const SettingsSearchCopy copy{m_isDevelopment, m_services.hasCounterpart(),
                                  m_services.permissions.userGrantsPermissions(),
                                  m_services.permissions.showsPermissions()};
    return SettingsSearchCatalog::results(m_searchField->text(), visibility(), copy);
}

// Makes its choice from the same inputs as showResults(), so Return opens the result that the page
// highlights.
std::optional<SettingsSearchResult> SettingsRootView::highlightedResult() const
{
    const auto chosen = SettingsSearchSelection::make(matchingSections(), m_selectedSearchResult);
    return chosen ? std::optional(chosen->result()) : std::nullopt;
}

QListWidgetItem *SettingsRootView::sidebarItem(SettingsSection section) const
{
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        QListWidgetItem *item = m_sidebarList->item(row);
        // The validity test matters because an unset role converts to 0 and a heading would pass
        // for the section with value 0.
        if (item->data(sectionRole).isValid() && item->data(sectionRole).toInt() == static_cast<int>(section))
            return item;
    }
    return nullptr;
}

std::optional<QString> SettingsRootView::featureEnabledLabel(SettingsSection section) const
{
    // Availability is checked first, so an unavailable feature says so whether its switch is on or
    // off.
    if (const auto product = productFeature(section); product && !m_services.host.isFeatureAvailable(*product))
        return QStringLiteral("Temporarily unavailable");
    const auto descriptor = feature(section);
    if (!descriptor)
        return std::nullopt;
    const bool on = m_services.preferences.setting(descriptor->keyPath).value();
    // "Setup" needs the switch to be on. With setup required and the switch off, featureLabel()
    // chooses the text.
    const auto status = m_services.host.operationalStatus();
    if (on && status == SettingsOperationalStatus::setupRequired)
        return QStringLiteral("Setup");
    return Vorazar::featureLabel(status, on);
}

void SettingsRootView::openSection(SettingsSection section)
{
    const SettingsSection resolved = restoredSettingsSection(rawValue(section), visibility());
    // Compared before the new selection is stored, since selection() would already return the new
    // section afterwards. Opening the same section again keeps the pending shortcut change.
    if (resolved != selection())
        m_services.preferences.dismissLastShortcutChange();
    m_target.reset();
    storeSelection(rawValue(resolved));
    // Tests the untrimmed text, unlike isSearching(), so a field holding only spaces is emptied as
    // well. The selection is stored by now, because the page that appears is read from it.
    const bool wasSearching = !m_searchField->text().isEmpty();
    if (wasSearching)
        m_searchField->setText(QString()); // ends search mode and shows the page
    else
        showContent();
    m_searchField->lineEdit().clearFocus();
}

void SettingsRootView::openResult(const SettingsSearchResult &result)
{
    openSection(result.section);
    // The namespace is spelled out because QWidget::isVisible() would hide the free function
    // inside this class.
    m_target = Vorazar::isVisible(result.section, visibility()) ? std::optional(result.anchor) : std::nullopt;
    // showContent() passes the target only to a page it has just built, and openSection() had
    // cleared it by then. Handing it over here also reaches a page that was kept. Content that is
    // not a SettingsPage is left alone.
    if (auto *page = qobject_cast<SettingsPage *>(m_content.data()))
        page->setTarget(m_target);
}

// A positive offset moves down the results, a negative one up. Nothing is redrawn when there is no
// result or when the move ends on the same one.
void SettingsRootView::moveSearchResult(int offset)
{
    const auto current = SettingsSearchSelection::make(matchingSections(), m_selectedSearchResult);
    if (!current)
        return;
    const auto moved = current->moving(offset);
    if (moved.result() == current->result())
        return;
    m_selectedSearchResult = moved.result();
    showResults();
}

void SettingsRootView::searchTextChanged()
{
    // The highlight belonged to the results of the old text, so the new results start without a
    // chosen one.
    m_selectedSearchResult.reset();
    showContent();
}

void SettingsRootView::exitSearch()
{
    // The change of text runs searchTextChanged(), which brings the page back, so no call to
    // showContent() is needed.
    m_searchField->setText(QString());
    m_searchField->lineEdit().clearFocus();
}

bool SettingsRootView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps a key from the line edit; false lets it act as usual.
    if (watched == &m_searchField->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Plain presses and repeats move the highlight; others move the cursor as usual.
            if (isSearching() && KeyPress::isPlain(key->modifiers())) {
                moveSearchResult(key->key() == Qt::Key_Down ? 1 : -1);
                return true;
            }
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (isSearching()) {
                if (const auto highlighted = highlightedResult())
                    openResult(*highlighted);
            }
            // Return is consumed even when there is no search or no match.
            return true;
        default:
            return false;
        }
    }
    return QSplitter::eventFilter(watched, event);
}

void SettingsRootView::showEvent(QShowEvent *event)
{
    // The permissions are read again on each show. The two calls after that do nothing in a hidden
    // view, so this is where a request or error that arrived meanwhile is picked up.
    QSplitter::showEvent(event);
    m_services.permissions.refresh();
    answerSearchRequest();
    presentError();
}

void SettingsRootView::reconcileSelection()
{
    const QString stored = storedSelection();
    // An empty visibility hides nothing, so this is the section the stored string names regardless
    // of flags. If that section is now hidden, the target pointed into its page and is dropped.
    const SettingsSection named = restoredSettingsSection(stored, ProductFeatureSidebarVisibility{});
    const auto shownSections = visibility();
    if (!Vorazar::isVisible(named, shownSections))
        m_target.reset();
    // When a hidden section is replaced, its name is overwritten. Showing the section again later
    // therefore does not bring the selection back to it.
    const SettingsSection shown = restoredSettingsSection(stored, shownSections);
    // The storage always ends up naming the section shown.
    if (stored != rawValue(shown))
        keepSelection(rawValue(shown));
    if (m_selectedSearchResult && !Vorazar::isVisible(m_selectedSearchResult->section, shownSections))
        m_selectedSearchResult.reset();
}

void SettingsRootView::rebuildSidebar()
{
    // Clearing and refilling the list can change the current row. Without the flag the list's
    // handler could open a section and overwrite the stored selection.
    m_updatingSidebar = true;
    m_sidebarList->clear();
    const QColor symbolColor = SettingsColors::accent(palette());
    const QColor selectedColor = m_sidebarList->palette().color(QPalette::HighlightedText);
    // Our own drawings are single-coloured: the selected row gets them in its text colour.
    auto rowIcon = [&](const QString &name) {
        QIcon result = SymbolGlyph::icon(name, symbolColor);
        if (!SymbolGlyph::canLoad(name))
            result.addPixmap(SymbolGlyph::draw(name, 18, selectedColor, devicePixelRatioF()), QIcon::Selected);
        return result;
    };
    for (const auto &group : visibleSettingsSectionGroups(visibility())) {
        auto *heading = new QListWidgetItem(group.title, m_sidebarList);
        // Without flags a heading can be neither selected nor reached with the arrow keys.
        heading->setFlags(Qt::NoItemFlags);
        QFont font = heading->font();
        font.setPointSizeF(font.pointSizeF() * 0.83);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        for (const auto section : group.sections) {
            auto *row = new QListWidgetItem(rowIcon(icon(section)), title(section), m_sidebarList);
            row->setData(sectionRole, static_cast<int>(section));
        }
    }
    // Lowered before the calls below; updateSidebarSelection() raises and lowers the flag on its
    // own. The new rows have no badges until updateBadges() fills them in.
    m_updatingSidebar = false;
    updateBadges();
    updateSidebarSelection();
}

void SettingsRootView::updateSidebarSelection()
{
    // The flag is a plain bool that ends up false whatever it was before, so calling this in the
    // middle of another guarded stretch would end that guard early.
    m_updatingSidebar = true;
    // No row is current during a search, so a click on any section, even the stored one, counts as
    // a change.
    QListWidgetItem *item = isSearching() ? nullptr : sidebarItem(selection());
    m_sidebarList->setCurrentItem(item);
    if (!item)
        m_sidebarList->clearSelection();
    m_updatingSidebar = false;
}

void SettingsRootView::updateBadges()
{
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        QListWidgetItem *item = m_sidebarList->item(row);
        if (!item->data(sectionRole).isValid())
            continue;
        const auto label = featureEnabledLabel(static_cast<SettingsSection>(item->data(sectionRole).toInt()));
        // A missing label is written as an empty string, which removes a badge and tooltip left
        // from an earlier state.
        item->setData(badgeRole, label.value_or(QString()));
        item->setToolTip(label.value_or(QString()));
    }
}

void SettingsRootView::showContent()
{
    updateSidebarSelection();
    m_restoreMenu->setState(selection(), isSearching());
    if (isSearching()) {
        showResults();
        return;
    }
    // A search empties m_shownSection, so the page is built anew when the search ends, even if the
    // section is the same.
    const SettingsSection section = selection();
    if (m_content && m_shownSection == section)
        return; // the same page keeps its state
    // Deletes either a section page or the results page; the guarded pointer then reads as null.
    delete m_content;
    m_resultsPage = nullptr;
    m_shownSection = section;
    m_content = m_services.makeSectionPage(section, m_environment);
    m_contentLayout->addWidget(m_content);
    if (auto *page = qobject_cast<SettingsPage *>(m_content.data()))
        page->setTarget(m_target);
}

void SettingsRootView::showResults()
{
    // The results page is created once per search and then only given new contents, so typing does
    // not replace the widget.
    if (!m_resultsPage) {
        delete m_content;
        m_shownSection.reset();
        m_resultsPage =
            new SettingsSearchResultsPage(m_services.host, m_environment,
                                          {[this](const SettingsSearchResult &result) { openResult(result); },
                                           [this] {
                                               // Clearing the text deletes the results page and this closure with it.
                                               SettingsSearchField *field = m_searchField;
                                               field->setText(QString());
                                               field->lineEdit().setFocus(Qt::OtherFocusReason);
                                           }});
        m_content = m_resultsPage;
        m_contentLayout->addWidget(m_content);
    }
    // The index passed on is only meaningful for this list, so the list and the choice come from
    // one call to matchingSections().
    const auto results = matchingSections();
    const auto chosen = SettingsSearchSelection::make(results, m_selectedSearchResult);
    m_resultsPage->show(m_searchField->text(), results, chosen ? std::optional(chosen->index) : std::nullopt);
}

void SettingsRootView::refresh()
{
    const auto shownSections = visibility();
    if (shownSections != m_sidebarVisibility) {
        m_sidebarVisibility = shownSections;
        // Runs before the page is shown, so a target or highlight in a section that has just been
        // hidden is gone by then.
        reconcileSelection();
        rebuildSidebar();
        showContent();
    } else if (!isSearching() && m_shownSection != selection()) {
        // The stored selection no longer names the page shown, so the view follows it. Searches
        // are excluded because m_shownSection is empty then and would differ every time.
        reconcileSelection();
        showContent();
    }
    updateBadges();
    m_sidebarList->viewport()->update();
    m_status->setStatus(m_services.host.operationalStatus());
    {
        // The switch only mirrors the store here, so its toggled signal is held back.
        const QSignalBlocker quiet(m_powerSwitch);
        m_powerSwitch->setChecked(m_services.preferences.masterEnabled.value());
    }
    m_restoreMenu->refresh();
    updateShortcutConflictBanner();
    presentError();
    answerSearchRequest();
}

void SettingsRootView::updateShortcutConflictBanner()
{
    // The qualified name reaches the free function; without it the call would look up this method
    // itself.
    Vorazar::updateShortcutConflictBanner(*m_bannerSlot, m_banner, m_services.preferences, m_keyboardLayout);
}

void SettingsRootView::answerSearchRequest()
{
    // A request made while the window was away takes effect when it shows.
    const auto request = m_services.searchRequest.value();
    if (!request || !isVisible())
        return;
    m_services.consumeSearchRequest(*request);
    QPointer<SettingsSearchField> field = m_searchField;
    // The focus is set once the current event, possibly the show event, has been handled. The
    // timer dies with this view, and the guarded pointer covers a field deleted earlier.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->lineEdit().setFocus(Qt::ShortcutFocusReason);
    });
}

void SettingsRootView::presentError()
{
    // A hidden window leaves the error to the window that shows (the practice panel), or to its
    // own return.
    if (isVisible())
        m_services.presentUserFacingError(this);
}

QMessageBox *SettingsRootView::errorAlert() const { return m_services.userFacingErrorAlert(); }

} // namespace Vorazar

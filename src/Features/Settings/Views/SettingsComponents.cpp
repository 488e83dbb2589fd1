/*
 * Builds three ready-made pieces of settings pages: a permission's row, an invitation to the
 * practice desktop and a notice that a feature is unavailable. They assemble shared text, symbol
 * and row helpers, and hand their actions to callbacks or to the page host. The permission row and
 * the notice are laid out once in their constructors. What changes later is the row's note, shown
 * or hidden by each try at opening the desktop's settings, and the invitation's button, which
 * follows the host when refresh() is called.
 */
#include "Features/Settings/Views/SettingsComponents.h"

#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Gives an icon a column of fixed width. Aligned to the top, it stays beside the first line when
// the text next to it wraps.
QLabel *symbolLabel(const QPixmap &pixmap, int width)
{
    auto *icon = new QLabel;
    icon->setPixmap(pixmap);
    icon->setFixedWidth(width);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon->setAccessibleName(QString());
    return icon;
}

// "Required" or "Optional" on a faint capsule.
class PermissionBadge : public QLabel {
public:
    PermissionBadge(const QString &text, const QFont &font)
        : QLabel(text)
    {
        setFont(font);
        // Leaves room around the text for the round ends of the capsule; QLabel counts these
        // margins in its size hint.
        setContentsMargins(5, 1, 5, 1);
        SettingsColors::makeSecondary(*this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SettingsColors::withOpacity(SettingsColors::primary(palette()), 0.1));
        // A radius of half the height makes the ends half circles: a badge 18 high gets a radius
        // of 9.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The painter must end before QLabel starts its own, as a widget takes one painter at a
        // time. This order also puts the text on top of the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// The row shows the state it was built with: isGranted picks the icon, the text and the buttons
// here and is not kept. A permission that changes later needs a new row.
PermissionRow::PermissionRow(PermissionRequirement requirement, bool isGranted, std::function<void()> grant,
                             std::function<bool()> openSettings, const SettingsEnvironment &environment,
                             QWidget *parent)
    : QWidget(parent)
    , m_openSettings(std::move(openSettings))
{
    const QString name = title(requirement);
    const QColor green(52, 199, 89);

    auto *label = new QWidget;
    auto *labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(12);
    QPixmap icon;
    if (isGranted) {
        // A white check on a green disc.
        icon = QPixmap(QSize(22, 22) * devicePixelRatioF());
        // From here on the painter works in logical units, so the coordinates below are the same
        // at every screen scale.
        icon.setDevicePixelRatio(devicePixelRatioF());
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The white goes down first and the green symbol over it, so white shows wherever the
        // symbol is transparent. The disc is 16 across and centred in 22, which keeps it 3 away
        // from the pixmap's edges.
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(11, 11), 8, 8);
        painter.drawPixmap(0, 0,
                           SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), 22, green, devicePixelRatioF()));
    } else {
        icon =
            SymbolGlyph::draw(systemImage(requirement), 22, SettingsColors::secondary(palette()), devicePixelRatioF());
    }
    QLabel *iconLabel = symbolLabel(icon, 22);
    // The object name is that of the symbol on show, so the state can be told from it without
    // looking at pixels.
    iconLabel->setObjectName(isGranted ? QStringLiteral("checkmark.circle.fill") : systemImage(requirement));
    iconLabel->setContentsMargins(0, 1, 0, 0);
    labelLayout->addWidget(iconLabel, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(makeSettingsText(name, environment.typography.controlTitle(), false));
    QFont badgeFont = environment.typography.metadata();
    badgeFont.setWeight(QFont::DemiBold);
    titleLine->addWidget(new PermissionBadge(
        isRequired(requirement) ? QStringLiteral("Required") : QStringLiteral("Optional"), badgeFont));
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    text->addWidget(makeSettingsText(isGranted ? purpose(requirement) : consequence(requirement),
                                     environment.typography.supporting(), true));
    labelLayout->addLayout(text, 1);

    auto *control = new QWidget;
    auto *controlLayout = new QVBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(8);
    if (isGranted) {
        QFont caption = environment.typography.metadata();
        caption.setWeight(QFont::Medium);
        QLabel *granted = makeSettingsText(QStringLiteral("Granted"), caption, true);
        granted->setWordWrap(false);
        controlLayout->addWidget(granted, 0, Qt::AlignRight);
        auto *manage = new QPushButton(QStringLiteral("Manage…"));
        manage->setToolTip(QStringLiteral("Open ") + name + QStringLiteral(" in the desktop's settings"));
        manage->setAccessibleName(QStringLiteral("Manage ") + name + QStringLiteral(" access"));
        // Inside this constructor the plain name means the parameter, which has already been moved
        // into m_openSettings. Going through this-> reaches the method, which also updates the
        // note.
        connect(manage, &QPushButton::clicked, this, [this] { this->openSettings(); });
        controlLayout->addWidget(manage, 0, Qt::AlignRight);
    } else {
        auto *grantButton = new QPushButton(QStringLiteral("Grant…"));
        grantButton->setDefault(true);
        grantButton->setAccessibleName(QStringLiteral("Grant ") + name + QStringLiteral(" access"));
        // The callback moves into the connection and lives as long as it does. It is called
        // without a check, so the caller must pass one that is not empty.
        connect(grantButton, &QPushButton::clicked, this, [grant = std::move(grant)] { grant(); });
        auto *open = new QPushButton(QStringLiteral("Open Settings"));
        open->setFlat(true);
        open->setAccessibleName(QStringLiteral("Open ") + name + QStringLiteral(" settings"));
        connect(open, &QPushButton::clicked, this, [this] { this->openSettings(); });
        controlLayout->addWidget(grantButton, 0, Qt::AlignRight);
        controlLayout->addWidget(open, 0, Qt::AlignRight);
    }
    // Holds the buttons at their preferred size.
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsControlRow(220, label, control));
    // Created up front but hidden, and a hidden widget takes no room in the layout. openSettings()
    // shows it when a try fails.
    m_settingsNote = makeSettingsText(QStringLiteral("This desktop has no settings for %1 access: there is nothing "
                                                     "to change for it here.")
                                          .arg(name),
                                      environment.typography.supporting(), true);
    m_settingsNote->hide();
    layout->addWidget(m_settingsNote);
    // Puts the name and the state into words, as the icon carries no accessible name.
    setAccessibleName(name + QStringLiteral(", ")
                      + (isGranted ? QStringLiteral("granted") : QStringLiteral("not granted")));
}

// Offers the same action as the row's button, in both the granted and the not granted state.
void PermissionRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open Desktop Settings"), this, [this] { this->openSettings(); });
    menu.exec(event->globalPos());
}

void PermissionRow::openSettings()
{
    // An empty callback counts as a failure, just like one that returns false. Each try sets the
    // note anew, so a later success hides it again.
    const bool opened = m_openSettings && m_openSettings();
    m_settingsNote->setVisible(!opened);
}

// The host is kept by reference and asked again at each click and refresh, so it must outlive this
// widget.
PracticeDesktopInvitation::PracticeDesktopInvitation(PracticeConfigurationFeature feature, SettingsPageHost &host,
                                                     const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_button(new QPushButton(QStringLiteral("Try on sample windows…")))
{
    QLabel *label = makeSettingsText(invitation(feature), environment.typography.supporting(), true);
    connect(m_button, &QPushButton::clicked, this, [this, feature] { m_host.presentConfiguration(feature); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsControlRow(label, m_button));
    settingsAnchor(*this, QStringLiteral("Adjust on the desktop"));
    refresh();
}

// Nothing here watches the host, so this has to be called whenever a shortcut recording starts or
// ends. While one runs the button is disabled, and its tooltip says why.
void PracticeDesktopInvitation::refresh()
{
    const bool capturing = m_host.capturesShortcut();
    m_button->setEnabled(!capturing);
    m_button->setToolTip(
        capturing ? QStringLiteral("Finish recording a shortcut before opening the practice desktop.")
                  : QStringLiteral("Adjust these settings on sample windows without moving your real windows."));
}

FeatureAvailabilityNotice::FeatureAvailabilityNotice(const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(SymbolGlyph::draw(QStringLiteral("info.circle"), 16,
                                                    SettingsColors::secondary(palette()), devicePixelRatioF()),
                                  16),
                      0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    // Both strings are used twice, on screen and in the accessible name, so the two stay the same.
    const QString title = QStringLiteral("Temporarily unavailable");
    const QString explanation =
        QStringLiteral("Your settings are saved and will apply when this feature is available again.");
    text->addWidget(makeSettingsText(title, environment.typography.controlTitle(), false));
    text->addWidget(makeSettingsText(explanation, environment.typography.supporting(), true));
    layout->addLayout(text, 1);
    // Read as one element.
    setAccessibleName(title + QStringLiteral(", ") + explanation);
}

} // namespace Vorazar

/*
 * Lays out the Diagnostics page once and from then on only shows, hides and refills what it built.
 * Button clicks go straight to the recorder or the permission service; nothing is updated at the
 * click itself. Changes come back through the host's signal, or through the experiment's running
 * flag, and both lead to refreshGroups, which reads the whole state again. Which groups belong to
 * a state is decided by the static function groups, apart from the widgets. The widgets must
 * therefore exist before the first refresh.
 */
#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"

#include "Features/Diagnostics/Views/AnimationEventsGroup.h"
#include "Features/Diagnostics/Views/VirtualDisplayProbeGroup.h"
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"
#include "Features/MenuBar/MenuBarRecordingRow.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PermissionService.h"
#include "Shared/Interface/OpenFailureNotice.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

namespace Vorazar {

namespace {

// The notes editor's field: the text background inside a rounded rectangle of radius 6, outlined
// inside its edge in the quaternary colour; the editor's own frame and background stay hidden.
class DiagnosticsNotesField final : public QWidget {
public:
    // Adding the editor to the layout makes it a child of this field, which then deletes it.
    explicit DiagnosticsNotesField(QPlainTextEdit *editor)
    {
        editor->setFrameShape(QFrame::NoFrame);
        editor->viewport()->setAutoFillBackground(false);
        // Only the editor's copy of the palette gets a transparent base. The field keeps its own
        // Base colour, which paintEvent uses for the fill that shows through the editor.
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        editor->setPalette(palette);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel. For a field
        // 100 wide it runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to 100, whole
        // pixels that are not cut off at the edge.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(SemanticColors::quaternary(palette()), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(inside, 6, 6);
    }
};

// Fixed colours, not taken from the palette, so they are the same in light and dark themes.
const QColor diagnosticsRed(Qt::red);
const QColor diagnosticsOrange(255, 149, 0);
const QColor diagnosticsGreen(52, 199, 89);

// A symbol and a text side by side, in the colour given (none: the text colour).
QWidget *diagnosticsSymbolLabel(const QString &text, const QString &symbol, const QFont &font,
                                std::optional<QColor> color, QLabel **textLabel = nullptr)
{
    // The row starts without a parent; the caller has to put it into a group or layout.
    // `textLabel` hands out the inner label for callers that change the text later.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel;
    const QColor tint = color.value_or(SemanticColors::primary(row->palette()));
    // The glyph is as tall as the font's line, so symbol and text stay matched when the typography
    // changes.
    icon->setPixmap(SymbolGlyph::draw(symbol, QFontMetrics(font).height(), tint, row->devicePixelRatioF()));
    auto *label = new QLabel(text);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    // The icon has to be added before the label: refreshGroups finds it as the first QLabel child
    // of the bundle status row.
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    if (textLabel)
        *textLabel = label;
    return row;
}

QPushButton *diagnosticsButton(const QString &text, bool prominent, const QString &tip = {}, const QString &symbol = {})
{
    auto *button = new QPushButton(text);
    button->setDefault(prominent);
    // Keeps a button inside a dialog from becoming the default one just by getting the focus; only
    // `prominent` decides that.
    button->setAutoDefault(false);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    if (!symbol.isEmpty())
        button->setIcon(SymbolGlyph::icon(symbol, SemanticColors::primary(button->palette())));
    return button;
}

// Buttons side by side while they fit the width, else stacked, leading-aligned, in order.
class DiagnosticsActionRow final : public QWidget {
public:
    explicit DiagnosticsActionRow(QList<QPushButton *> buttons)
        : m_buttons(std::move(buttons))
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        for (QPushButton *button : m_buttons)
            m_layout->addWidget(button, 0, Qt::AlignLeft);
        // Takes up the space left over, so the buttons stay together at the leading edge, or at
        // the top when stacked.
        m_layout->addStretch(1);
    }
    QBoxLayout &layout() const { return *m_layout; }

    // The width asked for is that of the widest button, not of the whole row. With the layout's
    // own minimum, the sum of all buttons, the parent could not make the row narrow enough for
    // resizeEvent to stack it. Stacked, three buttons 30 high with spacing 12 ask for 3 * (30 +
    // 12) = 126.
    QSize minimumSizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QPushButton *button : m_buttons) {
            width = std::max(width, button->sizeHint().width());
            height += button->sizeHint().height() + m_layout->spacing();
        }
        return {width, m_layout->direction() == QBoxLayout::TopToBottom ? height : QWidget::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Starts one spacing below zero because the loop adds a spacing for each button, one more
        // than there are gaps. Widths 100, 120 and 80 with spacing 12 give -12 + 112 + 132 + 92 =
        // 324, which is 300 plus two gaps; at 324 the buttons still stand side by side, at 323
        // they stack.
        int rowWidth = -m_layout->spacing();
        for (const QPushButton *button : m_buttons)
            rowWidth += button->sizeHint().width() + m_layout->spacing();
        const auto direction = rowWidth <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The direction depends on the width alone, so the new height that stacking brings does
        // not flip it back, and a resize that changes nothing asks for no further layout pass.
        if (direction != m_layout->direction()) {
            m_layout->setDirection(direction);
            // The minimum height differs between the two directions; the parent layout has to ask
            // for it again.
            updateGeometry();
        }
    }

private:
    QList<QPushButton *> m_buttons;
    QBoxLayout *m_layout;
};

// Runs a recorder operation that the page starts and never waits for.
void diagnosticsDetach(QCoro::Task<> task) { (void)task; }

} // namespace

// Delegates so that one new content widget can be given both to the base class, which places it,
// and to buildContent, which fills it.
DiagnosticsSettingsView::DiagnosticsSettingsView(Services services, const SettingsEnvironment &environment,
                                                 QWidget *parent, std::optional<PracticeSettingsContext> practice)
    : DiagnosticsSettingsView(std::move(services), environment, new QWidget, parent, std::move(practice))
{
}

// The base class is initialised before the members, so `services.host` is read while `services` is
// still whole. After the move into m_services the parameter must not be used, which is why the
// body goes through the member.
DiagnosticsSettingsView::DiagnosticsSettingsView(Services services, const SettingsEnvironment &environment,
                                                 QWidget *content, QWidget *parent,
                                                 std::optional<PracticeSettingsContext> practice)
    : SettingsPage(services.host, environment,
                   Options{.title = QStringLiteral("Diagnostics"),
                           .symbol = QStringLiteral("stethoscope"),
                           .practice = std::move(practice)},
                   content, parent)
    , m_services(std::move(services))
    , m_environment(environment)
{
    setObjectName(QStringLiteral("DiagnosticsSettingsView"));
    // Has to run before the connection and the first refresh: refreshGroups uses the labels, the
    // buttons and the pulse made here without testing them for null.
    buildContent(*content, environment);
    // The host passes on the recorder's and the permission service's changes.
    m_changes = m_services.host.settingsPageHostChanged().connect([this] { refreshGroups(); });
    // Sets the first state. Until this call every group is in the layout, with empty texts where
    // they depend on the recorder.
    refreshGroups();
}

// Left to the QWidget destructor, the probe group would be deleted only after this class's members
// are gone. Deleting it here also takes it off its parent's list of children, so it is not deleted
// twice; where no group was made there is nothing to delete.
DiagnosticsSettingsView::~DiagnosticsSettingsView()
{
    // The experiment's section goes before the experiment it shows.
    delete m_probeGroup;
}

// Depends on nothing but its argument. A status brings exactly one of progress, recording or
// setup; error and recovery may come before it, and one result group may follow setup. An idle
// state with an error, a bundle and a session gives error, setup, latestBundle.
QList<DiagnosticsSettingsView::Group> DiagnosticsSettingsView::groups(const RecorderState &state)
{
    QList<Group> shown;
    if (state.hasError)
        shown << Group::error;
    // The offer to recover an older session is held back while the recorder is at work, and
    // returns by itself once the status settles if the session is still there.
    const bool busy = Vorazar::isBusy(state.status) || state.status == IssueDemoStatus::recording;
    if (state.hasInterruptedSession && !busy)
        shown << Group::recovery;
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a status is added. Such a status would otherwise show none of the main groups.
    switch (state.status) {
    case IssueDemoStatus::preparing:
    case IssueDemoStatus::finalizing:
        shown << Group::progress;
        break;
    case IssueDemoStatus::recording:
        shown << Group::recording;
        break;
    case IssueDemoStatus::idle:
    case IssueDemoStatus::ready:
    case IssueDemoStatus::failed:
        shown << Group::setup;
        // A finished bundle wins over the session folder. The folder is offered only when there is
        // no bundle, which is what the text of the latestSession group tells the user.
        if (state.hasLastBundle)
            shown << Group::latestBundle;
        else if (state.hasLastSession)
            shown << Group::latestSession;
        break;
    }
    return shown;
}

// Whole minutes and two-digit seconds, with fractions cut off: 75.9 becomes "1:15" and 600 becomes
// "10:00". Minutes do not roll over into hours, so 3725 becomes "62:05".
QString DiagnosticsSettingsView::durationText(double seconds)
{
    double whole = std::trunc(seconds);
    // NaN, either infinity and negative values all show as "0:00". A value such as -0.5 has
    // already been cut to zero by the truncation.
    if (!std::isfinite(whole) || whole < 0)
        whole = 0;
    // Converting a double that does not fit the integer type is undefined, so the value is capped
    // before the cast.
    whole = std::min(whole, double(std::numeric_limits<int>::max()));
    const long long total = static_cast<long long>(whole);
    // Seconds are padded with a zero to two digits: 65 gives "1:05", not "1:5".
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// 65 seconds and one marker give "1:05 · 1 marker"; zero markers take the plural. The duration
// holds no percent sign, so the later arguments cannot land inside it.
QString DiagnosticsSettingsView::progressLine(double elapsedSeconds, int markerCount)
{
    return QStringLiteral("%1 \u00b7 %2 marker%3")
        .arg(durationText(elapsedSeconds))
        .arg(markerCount)
        .arg(markerCount == 1 ? QString() : QStringLiteral("s"));
}

// Creates each widget a single time, in page order. Groups registered through `add` are switched
// by refreshGroups; the performance, animation, experiment and "What gets captured" panels go
// straight into the layout and never take part in that switching.
void DiagnosticsSettingsView::buildContent(QWidget &column, const SettingsEnvironment &environment)
{
    // The click handlers capture these references and so reach the service objects themselves, not
    // locals of this function. The services must outlive the page.
    IssueDemoRecorderInterface &recorder = m_services.recorder;
    PermissionService &permissions = m_services.permissions;
    const InterfaceTypography &type = environment.typography;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // The order of the calls is the order on the page and in m_groups. A group that is added to
    // the layout but not to m_groups would stay visible in every state.
    const auto add = [&](Group group, QWidget *widget) {
        layout->addWidget(widget);
        m_groups.emplace_back(group, widget);
    };

    // Error.
    {
        auto *group = new SettingsGroup(SettingsGroup::Options{}, environment);
        group->addRow(diagnosticsSymbolLabel(QStringLiteral("Diagnostics error"), QStringLiteral("xmark.octagon.fill"),
                                             type.controlTitle(), diagnosticsRed));
        m_errorText = makeSettingsText(QString(), type.supporting(), false);
        // The message comes from the recorder at run time, so it is shown literally and not read
        // as markup.
        m_errorText->setTextFormat(Qt::PlainText);
        m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        group->addRow(m_errorText);
        add(Group::error, group);
    }
    // Recovery.
    {
        auto *group = new SettingsGroup(SettingsGroup::Options{}, environment);
        group->addRow(diagnosticsSymbolLabel(QStringLiteral("A recording ended unexpectedly"),
                                             QStringLiteral("exclamationmark.triangle.fill"), type.controlTitle(),
                                             diagnosticsOrange));
        group->addRow(makeSettingsText(
            QStringLiteral("Partial timeline, window, and video evidence from that session is still on disk."),
            type.supporting(), true));
        auto *create = diagnosticsButton(QStringLiteral("Create Partial Bundle"), true);
        auto *reveal = diagnosticsButton(QStringLiteral("Reveal Files"), false);
        // The handler returns at once, without waiting for the recovery to finish. Its progress
        // and outcome show up as changes of the recorder's state.
        connect(create, &QPushButton::clicked, this,
                [&recorder] { diagnosticsDetach(recorder.recoverInterruptedSession()); });
        connect(reveal, &QPushButton::clicked, this,
                [this, &recorder] { presentOpenFailure(*this, recorder.revealCapturedFiles()); });
        group->addRow(new DiagnosticsActionRow({create, reveal}));
        add(Group::recovery, group);
    }
    // Setup.
    {
        auto *group = new SettingsGroup(
            SettingsGroup::Options{.header = QStringLiteral("New recording"),
                                   .footer = QStringLiteral("Recording stops automatically after 10 minutes.")},
            environment);
        group->addRow(makeSettingsText(
            QStringLiteral("Record the problem, mark the moment it happens, then create a ZIP with the evidence."),
            type.supporting(), true));
        auto *notesBlock = new QWidget;
        auto *notesLayout = new QVBoxLayout(notesBlock);
        notesLayout->setContentsMargins(0, 0, 0, 0);
        notesLayout->setSpacing(8);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *notesTitle = new QLabel(QStringLiteral("Reproduction notes"));
        notesTitle->setFont(type.controlTitle());
        // The two labels use different fonts; aligning them on the baseline keeps them on one line
        // of text.
        titleRow->addWidget(notesTitle, 0, Qt::AlignBaseline);
        titleRow->addWidget(makeSettingsText(QStringLiteral("Optional"), type.metadata(), true), 0, Qt::AlignBaseline);
        titleRow->addStretch(1);
        notesLayout->addLayout(titleRow);
        notesLayout->addWidget(makeSettingsText(
            QStringLiteral("Include the steps, what you expected, and what happened instead."), type.metadata(), true));
        m_notes = new QPlainTextEdit;
        // The visible title is a separate label that is not tied to the editor, so assistive
        // technology needs the name set here. The same holds for the switch below.
        m_notes->setAccessibleName(QStringLiteral("Reproduction notes"));
        // The editor may grow only between these heights; longer notes scroll inside it.
        m_notes->setMinimumHeight(90);
        m_notes->setMaximumHeight(130);
        m_notes->document()->setDocumentMargin(8);
        notesLayout->addWidget(new DiagnosticsNotesField(m_notes));
        group->addRow(notesBlock);

        auto *toggleRow = new QWidget;
        auto *toggleLayout = new QHBoxLayout(toggleRow);
        toggleLayout->setContentsMargins(0, 0, 0, 0);
        toggleLayout->addWidget(new SettingsLabel(QStringLiteral("Include window titles"),
                                                  QStringLiteral("Adds titles to diagnostic data. These can contain "
                                                                 "private names. Visible titles still appear in the "
                                                                 "screen video."),
                                                  std::nullopt, environment),
                                1);
        m_includeTitles = new SwitchToggle;
        m_includeTitles->setCheckable(true);
        m_includeTitles->setAccessibleName(QStringLiteral("Include window titles"));
        toggleLayout->addWidget(m_includeTitles, 0, Qt::AlignTop);
        group->addRow(toggleRow);
        group->addRow(makeSettingsDivider());
        group->addRow(makeSettingsText(QStringLiteral("Screen video captures everything visible on every connected "
                                                      "display. Recording stays on this computer until you choose to "
                                                      "share it."),
                                       type.supporting(), true));
        m_start = diagnosticsButton(QStringLiteral("Start Recording"), true, {}, QStringLiteral("record.circle"));
        // Replaces the icon that diagnosticsButton has just drawn in the text colour with a red
        // one.
        m_start->setIcon(SymbolGlyph::icon(QStringLiteral("record.circle"), diagnosticsRed));
        // Notes and switch are read at the moment of the click, so later edits do not reach a
        // recording that has already started.
        connect(m_start, &QPushButton::clicked, this, [this, &recorder] {
            diagnosticsDetach(recorder.start(m_notes->toPlainText(), m_includeTitles->isChecked()));
        });
        auto *startRow = new QHBoxLayout;
        startRow->addWidget(m_start);
        startRow->addStretch(1);
        // refreshGroups hides the button through its parent widget. The holder makes that parent
        // this one row; placed directly in the group, the button would take more than itself out
        // of view.
        auto *startHolder = new QWidget;
        startHolder->setLayout(startRow);
        startRow->setContentsMargins(0, 0, 0, 0);
        group->addRow(startHolder);

        // Its content is chosen once, by whether the user can grant the permission at all; whether
        // it shows is decided on each refresh.
        m_permissionWarning = new QWidget;
        auto *warningLayout = new QVBoxLayout(m_permissionWarning);
        warningLayout->setContentsMargins(0, 0, 0, 0);
        warningLayout->setSpacing(12);
        if (permissions.userGrantsPermissions()) {
            warningLayout->addWidget(diagnosticsSymbolLabel(QStringLiteral("Screen Recording permission is required"),
                                                            QStringLiteral("exclamationmark.triangle.fill"),
                                                            type.supporting(), diagnosticsOrange));
            auto *grant = diagnosticsButton(QStringLiteral("Grant Screen Recording"), true);
            auto *open = diagnosticsButton(QStringLiteral("Open Desktop Settings"), false);
            connect(grant, &QPushButton::clicked, this, [&permissions] { permissions.requestScreenRecording(); });
            connect(open, &QPushButton::clicked, this, [&permissions] { permissions.openScreenRecordingSettings(); });
            warningLayout->addWidget(new DiagnosticsActionRow({grant, open}));
        } else {
            // Nothing to grant: only a server that composites can film the screen.
            warningLayout->addWidget(diagnosticsSymbolLabel(
                QStringLiteral("Recording needs a compositing X server (the Composite extension)"),
                QStringLiteral("exclamationmark.triangle.fill"), type.supporting(), diagnosticsOrange));
        }
        group->addRow(m_permissionWarning);
        add(Group::setup, group);
    }
    // Latest bundle.
    {
        auto *group = new SettingsGroup(QStringLiteral("Latest bundle"), environment);
        // Text, colour and symbol are only a starting point. refreshGroups sets all three from the
        // bundle's warnings, using m_bundleStatus to reach the row.
        auto *statusRow = diagnosticsSymbolLabel(QString(), QStringLiteral("checkmark.circle.fill"),
                                                 type.controlTitle(), diagnosticsGreen, &m_bundleStatus);
        statusRow->setObjectName(QStringLiteral("bundleStatusRow"));
        group->addRow(statusRow);
        // A lasting container: refreshGroups replaces the lines inside it, while the disclosure
        // group around it stays the same widget.
        m_warningList = new QWidget;
        auto *warningLayout = new QVBoxLayout(m_warningList);
        warningLayout->setContentsMargins(0, 8, 0, 0);
        warningLayout->setSpacing(16);
        m_warnings = new SettingsDisclosureGroup(
            makeSettingsText(QStringLiteral("Capture warnings"), type.supporting(), false), m_warningList);
        group->addRow(m_warnings);
        m_bundleName = makeSettingsText(QString(), type.supporting(), true);
        m_bundleName->setTextFormat(Qt::PlainText);
        // Starts from the supporting font so that size and weight are kept. The style hint lets Qt
        // fall back to another fixed-width font when the family is not found.
        QFont mono = type.supporting();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        m_bundleName->setFont(mono);
        m_bundleName->setTextInteractionFlags(Qt::TextSelectableByMouse);
        group->addRow(m_bundleName);
        auto *save = diagnosticsButton(QStringLiteral("Save Copy…"), true,
                                       QStringLiteral("Save a copy of the ZIP to a location you choose."));
        auto *reveal = diagnosticsButton(QStringLiteral("Reveal in File Manager"), false,
                                         QStringLiteral("Show the existing ZIP in the file manager."));
        auto *prompt = diagnosticsButton(QStringLiteral("Copy Debugging Prompt"), false,
                                         QStringLiteral("Copy a debugging request. Attach the ZIP separately."));
        connect(save, &QPushButton::clicked, this, [&recorder] { recorder.saveBundleCopy(); });
        connect(reveal, &QPushButton::clicked, this,
                [this, &recorder] { presentOpenFailure(*this, recorder.revealBundle()); });
        connect(prompt, &QPushButton::clicked, this, [&recorder] { recorder.copyCodexPrompt(); });
        auto *actions = new DiagnosticsActionRow({save, reveal, prompt});
        // The layout still belongs to the row, which changes its direction on resize; this is only
        // a pointer to it.
        m_bundleActions = &actions->layout();
        group->addRow(actions);
        group->addRow(makeSettingsText(QStringLiteral("Attach the ZIP when reporting the issue. Copy Debugging Prompt "
                                                      "copies a description of the evidence to include with it."),
                                       type.metadata(), true));
        add(Group::latestBundle, group);
    }
    // Latest session.
    {
        auto *group = new SettingsGroup(QStringLiteral("Latest session"), environment);
        group->addRow(makeSettingsText(
            QStringLiteral("Bundle creation did not finish, but the session folder can still be inspected."),
            type.supporting(), true));
        auto *reveal = diagnosticsButton(QStringLiteral("Reveal Captured Files"), false);
        connect(reveal, &QPushButton::clicked, this,
                [this, &recorder] { presentOpenFailure(*this, recorder.revealCapturedFiles()); });
        group->addRow(new DiagnosticsActionRow({reveal}));
        add(Group::latestSession, group);
    }
    // Progress.
    {
        auto *group = new SettingsGroup(SettingsGroup::Options{}, environment);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        auto *indicator = new QProgressBar;
        // Minimum and maximum both at zero turn the bar into a busy indicator, since no share of
        // the work is known here.
        indicator->setRange(0, 0);
        indicator->setTextVisible(false);
        indicator->setFixedWidth(48);
        rowLayout->addWidget(indicator, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        // Preparing and finalizing share this group; refreshGroups writes the two lines for
        // whichever applies.
        m_progressTitle = makeSettingsText(QString(), type.controlTitle(), false);
        m_progressDetail = makeSettingsText(QString(), type.supporting(), true);
        texts->addWidget(m_progressTitle);
        texts->addWidget(m_progressDetail);
        rowLayout->addLayout(texts, 1);
        group->addRow(row);
        add(Group::progress, group);
    }
    // Recording.
    {
        auto *group = new SettingsGroup(QStringLiteral("Recording in progress"), environment);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        m_recordingSymbol = new QLabel;
        rowLayout->addWidget(m_recordingSymbol, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(makeSettingsText(QStringLiteral("Recording"), type.controlTitle(), false));
        m_progressLine = makeSettingsText(QString(), type.supporting(), true);
        texts->addWidget(m_progressLine);
        rowLayout->addLayout(texts, 1);
        group->addRow(row);
        group->addRow(
            makeSettingsText(QStringLiteral("Reproduce the problem, then mark the moment the wrong behavior appears."),
                             type.supporting(), true));
        auto *mark = diagnosticsButton(QStringLiteral("Mark Issue Now"), true,
                                       QStringLiteral("Adds a timestamp and screenshot to the recording."),
                                       QStringLiteral("exclamationmark.bubble.fill"));
        // "&&": a single ampersand would mark a mnemonic.
        auto *stop = diagnosticsButton(QStringLiteral("Stop && Create Bundle"), false, {}, QStringLiteral("stop.fill"));
        connect(mark, &QPushButton::clicked, this, [&recorder] { recorder.markIssue(); });
        connect(stop, &QPushButton::clicked, this, [&recorder] { diagnosticsDetach(recorder.stop()); });
        group->addRow(new DiagnosticsActionRow({mark, stop}));
        // 600 seconds print as "10:00". The footer of the setup group spells out the same limit by
        // hand, so the two texts have to be changed together; neither of them sets the limit.
        group->addRow(makeSettingsText(QStringLiteral("Recording stops automatically at %1.").arg(durationText(600)),
                                       type.metadata(), true));
        // Only connected here. refreshGroups starts and stops it, and each new value redraws the
        // symbol at that opacity.
        m_pulse = makeRecordingPulse(this);
        connect(m_pulse, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { paintRecordingSymbol(value.toDouble()); });
        // The pulse paints nothing until it runs, and with reduced motion it is not started, so
        // the symbol needs a first picture at full opacity.
        paintRecordingSymbol(1.0);
        add(Group::recording, group);
    }

    // The factory gives null without a monitor, and the page then simply has no such panel. The
    // animation events below work the same way.
    if (auto *performance = makeSystemPerformanceGroup(m_services.performance, m_services.scheduler, environment))
        layout->addWidget(performance);
    if (auto *events =
            makeAnimationEventsGroup(m_services.animationLog, m_services.defaults, m_services.scheduler, environment))
        layout->addWidget(events);
    // Made in every copy, not just development ones, because the subscription below and the state
    // of the start button use it. Only its group depends on the development flag.
    m_probe = m_services.makeProbe(nullptr);
    if (m_services.isDevelopmentCopy) {
        m_probeGroup = makeVirtualDisplayProbeGroup(*m_probe, environment);
        layout->addWidget(m_probeGroup);
    }
    // "Start Recording" waits while the experiment runs.
    m_probeRunning = m_probe->isRunning.subscribe([this](bool) {
        // The call is queued, so the refresh runs from the event loop, after the change has been
        // delivered and never halfway through building the page. With `this` as context, a call
        // still waiting when the page is destroyed is dropped.
        QMetaObject::invokeMethod(
            this, [this] { refreshGroups(); }, Qt::QueuedConnection);
    });

    // What gets captured.
    {
        auto *group = new SettingsGroup(
            SettingsGroup::Options{
                .header = QStringLiteral("What gets captured"),
                .footer = QStringLiteral("Recording starts only when you press Start Recording and stays on this "
                                         "computer. Microphone audio, clipboard contents, and raw typed keys are never "
                                         "captured, and nothing is uploaded automatically.")},
            environment);
        // Plain descriptions that nothing here checks against the recorder; a change in what is
        // captured has to be entered by hand. Titles are read as UTF-8, symbol names as Latin-1.
        const std::pair<const char *, const char *> evidence[] = {
            {"Screen video for every connected display", "display.2"},
            {"Cursor, issue markers, and marker screenshots", "cursorarrow.click.2"},
            {"Vorazar actions, transitions, and failures", "list.bullet.rectangle"},
            {"Window geometry once per second", "macwindow.on.rectangle"},
            {"Settings, permissions, system, and display info", "info.circle"},
            {"Vorazar's log entries for the session (journal or log file)", "waveform.path.ecg"},
        };
        for (const auto &[title, symbol] : evidence)
            group->addRow(diagnosticsSymbolLabel(QString::fromUtf8(title), QString::fromLatin1(symbol),
                                                 type.supporting(), SemanticColors::secondary(palette())));
        layout->addWidget(group);
    }
    // Keeps the groups at the top when the page is taller than its content.
    layout->addStretch(1);
}

// The permission can change in the desktop's settings while the page is out of sight, so it is
// queried again each time the page appears. A change then arrives through the host's signal like
// any other.
void DiagnosticsSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    m_services.permissions.refresh();
}

// Reads everything afresh and keeps no memory of the previous state, so it may be called at any
// time and as often as signals arrive. Texts of hidden groups are set too, and are right when the
// group appears.
void DiagnosticsSettingsView::refreshGroups()
{
    const IssueDemoRecorderInterface &recorder = m_services.recorder;
    const IssueDemoStatus status = recorder.status.value();
    const QList<Group> shown = groups({.status = status,
                                       .hasError = recorder.errorMessage.value().has_value(),
                                       .hasInterruptedSession = recorder.interruptedSessionURL.value().has_value(),
                                       .hasLastBundle = recorder.lastBundleURL.value().has_value(),
                                       .hasLastSession = recorder.lastSessionDirectoryURL.value().has_value()});
    // Only membership in the list counts here; the position on the page was fixed by buildContent.
    for (const auto &[group, widget] : m_groups)
        widget->setVisible(shown.contains(group));

    m_errorText->setText(recorder.errorMessage.value().value_or(QString()));
    const bool granted = m_services.permissions.screenRecordingGranted.value();
    // Exactly one of the two shows: the row with the start button, or the warning in its place.
    m_start->parentWidget()->setVisible(granted);
    m_permissionWarning->setVisible(!granted);
    m_start->setEnabled(!recorder.isBusy() && !(m_probe && m_probe->isRunning.value()));
    // The experiment's group is not in m_groups and stays on screen during a recording, so it has
    // to be disabled for that status as well. The start button needs no such test, as its whole
    // group is hidden then. Together the two rules keep experiment and recording from being
    // started over each other.
    if (m_probeGroup)
        m_probeGroup->setEnabled(!recorder.isBusy() && status != IssueDemoStatus::recording);

    // Every status but finalizing gets the starting text, though the group shows it only while
    // preparing.
    m_progressTitle->setText(status == IssueDemoStatus::finalizing ? QStringLiteral("Finalizing bundle…")
                                                                   : QStringLiteral("Starting capture…"));
    m_progressDetail->setText(status == IssueDemoStatus::finalizing
                                  ? QStringLiteral("Collecting logs and creating one ZIP file.")
                                  : QStringLiteral("Preparing a video for each connected display."));
    m_progressLine->setText(progressLine(recorder.elapsedSeconds.value(), recorder.markerCount.value()));
    // The callback is optional and an empty one must not be called. Without it, motion counts as
    // allowed.
    const bool reduceMotion = m_services.reduceMotion && m_services.reduceMotion();
    const bool pulses = status == IssueDemoStatus::recording && !reduceMotion;
    // Refreshes also arrive while a recording runs, so the pulse is touched only when its state
    // has to change.
    if (pulses && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    else if (!pulses && m_pulse->state() == QAbstractAnimation::Running) {
        m_pulse->stop();
        // Stopping leaves the symbol at whatever opacity the last step had, so it is painted full
        // again.
        paintRecordingSymbol(1.0);
    }

    const QStringList warnings = recorder.lastBundleWarnings.value();
    m_bundleStatus->setText(warnings.isEmpty() ? QStringLiteral("Ready to attach")
                                               : QStringLiteral("Ready with capture warnings"));
    QPalette statusPalette = m_bundleStatus->palette();
    const QColor statusColor = warnings.isEmpty() ? diagnosticsGreen : diagnosticsOrange;
    statusPalette.setColor(QPalette::WindowText, statusColor);
    m_bundleStatus->setPalette(statusPalette);
    // Finds the first label in the row, which is the icon because it was added first. The second
    // test keeps the pixmap from replacing the status text should the order ever change.
    if (auto *icon = m_bundleStatus->parentWidget()->findChild<QLabel *>(); icon && icon != m_bundleStatus)
        icon->setPixmap(SymbolGlyph::draw(warnings.isEmpty() ? QStringLiteral("checkmark.circle.fill")
                                                             : QStringLiteral("exclamationmark.triangle.fill"),
                                          QFontMetrics(m_bundleStatus->font()).height(), statusColor,
                                          devicePixelRatioF()));
    m_warnings->setVisible(!warnings.isEmpty());
    QLayout *list = m_warningList->layout();
    // takeAt hands the item over to the caller, and deleting an item does not delete its widget,
    // so both are deleted. Without this, old warnings would pile up with each refresh. No pointer
    // to a warning line may be kept beyond one.
    while (QLayoutItem *item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &warning : warnings) {
        auto *line = makeSettingsText(warning, m_environment.typography.supporting(), false);
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->addWidget(line);
    }
    // Shows the file name without its folder. With no bundle the text is empty, and the group is
    // hidden then anyway.
    m_bundleName->setText(recorder.lastBundleURL.value()
                              ? QFileInfo(recorder.lastBundleURL.value()->toLocalFile()).fileName()
                              : QString());
}

// The size is fixed and only the opacity varies, so the label keeps its size and the text beside
// it does not move during the pulse.
void DiagnosticsSettingsView::paintRecordingSymbol(double opacity)
{
    m_recordingSymbol->setPixmap(SymbolGlyph::draw(QStringLiteral("record.circle.fill"), 28,
                                                   SemanticColors::withOpacity(diagnosticsRed, opacity),
                                                   devicePixelRatioF()));
}

QList<DiagnosticsSettingsView::Group> DiagnosticsSettingsView::visibleGroups() const
{
    QList<Group> visible;
    // isHidden tells whether the group itself was switched off. isVisible would also be false for
    // every group while the page is not on screen. Panels outside m_groups are not reported.
    for (const auto &[group, widget] : m_groups)
        if (!widget->isHidden())
            visible << group;
    return visible;
}

QWidget &DiagnosticsSettingsView::warningsGroup() const { return *m_warnings; }

bool DiagnosticsSettingsView::isPulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

// Searches all descendants, those in hidden groups included, and gives the first match or null.
// The text must be as it was set, so the stop button is found only with its doubled ampersand.
QPushButton *DiagnosticsSettingsView::button(const QString &text) const
{
    for (QPushButton *candidate : findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

} // namespace Vorazar

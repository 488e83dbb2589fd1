/*
 * Builds settings rows for trying out analytics by hand: an inner view inspects flags and records
 * exposures, and an outer group holds it and sends a test log, a test error or a flush. In both,
 * changes lead to update(), which reads the services again and sets labels and buttons from what
 * it finds. Changes reported by the services reach it through a zero-delay timer, so that the new
 * values are stored by then. Button handlers that report a result set its text first and then call
 * update(), which makes it visible.
 */
#include "Features/Analytics/Views/PostHogTestingView.h"

#include "Features/Analytics/AnalyticsExperiment.h"
#include "Features/Analytics/AnalyticsFeatureFlagService.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Settings/Views/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

namespace {

// Shared by both exposure buttons. expose() tells them just yes or no, so the text has to name
// both causes.
const QString unrecordedExposure = QStringLiteral("Exposure already recorded or no remote assignment is available.");

QString valueDescription(const AnalyticsFeatureFlagValue &value)
{
    // The variant is asked for first; a value with neither a variant nor a boolean reads as
    // "false".
    if (const auto variant = value.variantValue())
        return *variant;
    return value.booleanValue().value_or(false) ? QStringLiteral("true") : QStringLiteral("false");
}

// An empty label is hidden rather than left blank, because a box layout gives hidden widgets
// neither room nor spacing.
void setShownText(QLabel &label, const QString &text)
{
    label.setText(text);
    label.setVisible(!text.isEmpty());
}

} // namespace

QString postHogFlagStatusText(const AnalyticsFeatureFlagState &state, int loadedFlagCount)
{
    // Without a default label, compilers that check enum switches can report a new kind. A value
    // outside the listed kinds falls through to the empty text at the end.
    switch (state.kind) {
    case AnalyticsFeatureFlagState::Kind::disabled:
        return QStringLiteral("Flags disabled until usage sharing is enabled.");
    case AnalyticsFeatureFlagState::Kind::loading:
        return QStringLiteral("Loading feature flags\u2026");
    case AnalyticsFeatureFlagState::Kind::ready:
        return QString::number(loadedFlagCount) + QStringLiteral(" flags loaded.");
    case AnalyticsFeatureFlagState::Kind::failed:
        return QStringLiteral("Refresh failed: ") + rawValue(state.failure)
            + QStringLiteral(". Cached values or local fallbacks remain available.");
    }
    return {};
}

// The text "control, treatment,,control " gives {control, treatment}: blanks around a name go, the
// empty part is skipped, and the set folds the duplicate.
QSet<QString> postHogExperimentVariants(const QString &text)
{
    QSet<QString> variants;
    for (const QString &part : text.split(QLatin1Char(','))) {
        qsizetype begin = 0;
        qsizetype end = part.size();
        // Spaces and tabs are the blanks trimmed here; other characters, and blanks inside a name,
        // stay part of it.
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        // Neither loop lets begin pass end. A part of two spaces ends with begin and end both at 2
        // and is therefore not inserted.
        while (begin < end && blank(part[begin]))
            ++begin;
        while (end > begin && blank(part[end - 1]))
            --end;
        if (end > begin)
            variants.insert(part.mid(begin, end - begin));
    }
    return variants;
}

// The service is kept by reference and read on later updates, so it must outlive the view.
PostHogFlagTestingView::PostHogFlagTestingView(AnalyticsFeatureFlagService &flags,
                                               const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_flags(flags)
{
    setObjectName(QStringLiteral("PostHogFlagTestingView"));
    const QFont &supporting = environment.typography.supporting();
    // Installed on this view, the layout makes the widgets added to it children of the view, which
    // is why they are created without a parent and not deleted by hand.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *statusRow = new QHBoxLayout;
    m_status = makeSettingsText(QString(), supporting, false);
    m_refresh = new QPushButton(QStringLiteral("Refresh Flags"));
    // The stretch of 1 gives the status text the spare width; the button keeps its own size.
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_refresh);
    column->addLayout(statusRow);

    m_key = new QLineEdit;
    m_key->setPlaceholderText(QStringLiteral("Feature flag or experiment key"));
    column->addWidget(m_key);
    m_inspection = makeSettingsText(QString(), supporting, false);
    column->addWidget(m_inspection);
    m_noValue = makeSettingsText(QString(), supporting, true);
    column->addWidget(m_noValue);
    m_flagExposure = new QPushButton(QStringLiteral("Record Flag Exposure"));
    column->addWidget(m_flagExposure, 0, Qt::AlignLeft);

    // The initial names include "control", which the code below passes as the control variant.
    // They are set before textChanged is connected, so they trigger no update of their own.
    m_variants = new QLineEdit(QStringLiteral("control,treatment"));
    m_variants->setPlaceholderText(QStringLiteral("Experiment variants, including control"));
    column->addWidget(m_variants);
    m_experiment = makeSettingsText(QString(), supporting, false);
    column->addWidget(m_experiment);
    m_experimentExposure = new QPushButton(QStringLiteral("Record Experiment Exposure"));
    column->addWidget(m_experimentExposure, 0, Qt::AlignLeft);
    m_exposureResult = makeSettingsText(QString(), supporting, true);
    column->addWidget(m_exposureResult);

    connect(m_refresh, &QPushButton::clicked, this, [this] { m_flags.refresh(); });
    connect(m_flagExposure, &QPushButton::clicked, this, [this] { exposeFlag(); });
    connect(m_experimentExposure, &QPushButton::clicked, this, [this] { exposeExperiment(); });
    connect(m_key, &QLineEdit::textChanged, this, [this] { update(); });
    connect(m_variants, &QLineEdit::textChanged, this, [this] { update(); });
    // Subscribers run before the new value is stored: read the service a turn later.
    m_subscriptions.push_back(m_flags.state.subscribe([this](const auto &) { updateLater(); }));
    m_subscriptions.push_back(m_flags.loadedFlagCount.subscribe([this](const auto &) { updateLater(); }));
    m_subscriptions.push_back(m_flags.snapshotRevision.subscribe([this](const auto &) { updateLater(); }));
    // Brings the freshly made labels and buttons, which start out empty or visible, in line with
    // the service.
    update();
}

void PostHogFlagTestingView::updateLater()
{
    // When state, count and revision change in the same turn, the first call sets the mark, the
    // other two return here, and update() runs once.
    if (m_updatePending)
        return;
    m_updatePending = true;
    // With this view as the timer's context, the call is dropped if the view is destroyed before
    // it fires.
    QTimer::singleShot(0, this, [this] {
        // Cleared before update() runs, so a change reported during it can schedule another one.
        m_updatePending = false;
        update();
    });
}

// Hides QWidget::update(): it recomputes the contents from the service and the two text fields
// rather than asking for a repaint.
void PostHogFlagTestingView::update()
{
    const AnalyticsFeatureFlagState state = m_flags.state.value();
    m_status->setText(postHogFlagStatusText(state, m_flags.loadedFlagCount.value()));
    // Leaves the button usable in the ready and failed states, so a failed load can be tried
    // again.
    m_refresh->setEnabled(state.kind != AnalyticsFeatureFlagState::Kind::disabled
                          && state.kind != AnalyticsFeatureFlagState::Kind::loading);

    // Passed on exactly as typed, without the trimming that the variant names get.
    const QString key = m_key->text();
    const auto inspection = m_flags.inspect(key);
    setShownText(*m_inspection,
                 inspection ? QStringLiteral("Value: ") + valueDescription(inspection->value)
                         + QStringLiteral(" \u2022 Source: ") + rawValue(inspection->source)
                         + QStringLiteral(" \u2022 Payload: ")
                         + (inspection->hasPayload ? QStringLiteral("available") : QStringLiteral("none"))
                            : QString());
    // An empty key field is not treated as a miss, so the hint stays hidden until something is
    // typed.
    setShownText(*m_noValue,
                 !inspection && !key.isEmpty()
                     ? QStringLiteral("No evaluated value. Use a valid key configured in this PostHog project.")
                     : QString());
    m_flagExposure->setVisible(inspection.has_value());

    // While the fields do not form an experiment this is none; the text and button are then
    // hidden, and the button's enabled state waits for the next experiment.
    const auto experiment =
        AnalyticsExperiment::make(key, postHogExperimentVariants(m_variants->text()), QStringLiteral("control"));
    if (experiment) {
        const AnalyticsExperimentAssignment assignment = m_flags.assignment(*experiment);
        setShownText(*m_experiment,
                     QStringLiteral("Experiment variant: ") + assignment.variant + QStringLiteral(" \u2022 ")
                         + (assignment.isAssigned ? QStringLiteral("assigned") : QStringLiteral("local fallback")));
        // A local fallback is shown for information but cannot be recorded as an exposure.
        m_experimentExposure->setEnabled(assignment.isAssigned);
    } else {
        setShownText(*m_experiment, QString());
    }
    m_experimentExposure->setVisible(experiment.has_value());
    // Typing does not clear the text: the last outcome stays until another exposure attempt
    // replaces it.
    m_exposureResult->setVisible(!m_exposureResult->text().isEmpty());
}

void PostHogFlagTestingView::exposeFlag()
{
    const bool recorded = m_flags.expose(m_key->text());
    m_exposureResult->setText(recorded ? QStringLiteral("Flag exposure recorded.") : unrecordedExposure);
    // Recording may change what the service reports, and this call also reveals the result label.
    update();
}

void PostHogFlagTestingView::exposeExperiment()
{
    // Built again from the fields at the time of the click, since update() does not keep its
    // experiment. If none can be made, recorded stays false and the refusal text is shown.
    const auto experiment = AnalyticsExperiment::make(m_key->text(), postHogExperimentVariants(m_variants->text()),
                                                      QStringLiteral("control"));
    bool recorded = false;
    if (experiment)
        recorded = m_flags.expose(m_flags.assignment(*experiment));
    m_exposureResult->setText(
        recorded ? QStringLiteral("Experiment exposure recorded. Later usage events carry this assignment.")
                 : unrecordedExposure);
    update();
}

PostHogTestingView::PostHogTestingView(AnalyticsServiceInterface &analytics, const SettingsEnvironment &environment,
                                       QWidget *parent)
    : SettingsGroup({QStringLiteral("PostHog testing"), QString(), QStringLiteral("PostHog testing")}, environment,
                    parent)
    , m_analytics(analytics)
{
    setObjectName(QStringLiteral("PostHogTestingView"));
    const QFont &supporting = environment.typography.supporting();
    addRow(makeSettingsText(QStringLiteral("Events from Dev use release_channel development. Enable usage sharing "
                                           "above to load flags; logs and errors also require their own sharing "
                                           "option."),
                            supporting, true));
    // The inner view needs this concrete service. The cast gives null for another implementation
    // or for no flag client at all, and the flag rows are then left out.
    if (auto *flags = dynamic_cast<AnalyticsFeatureFlagService *>(m_analytics.featureFlags())) {
        m_flagTesting = new PostHogFlagTestingView(*flags, environment);
        addRow(m_flagTesting);
    }
    m_sendLog = new QPushButton(QStringLiteral("Send Test Log"));
    m_sendError = new QPushButton(QStringLiteral("Send Test Error"));
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    // Equal stretches on both sides keep the pair of buttons centred in the row.
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_sendLog);
    buttonRow->addWidget(m_sendError);
    buttonRow->addStretch(1);
    addRow(buttons);
    m_flush = new QPushButton(QStringLiteral("Flush Queued Events"));
    addRow(m_flush);
    m_result = makeSettingsText(QString(), supporting, true);
    addRow(m_result);

    connect(m_sendLog, &QPushButton::clicked, this, [this] {
        m_analytics.log(
            AnalyticsLog::testMessage,
            {AnalyticsLogOperation::validation, AnalyticsLogOutcome::succeeded, std::nullopt, std::nullopt});
        // Asks for delivery at once instead of leaving the test record to the queue's own timing.
        // The outcome is not known here, so the message speaks of queuing.
        m_analytics.flush();
        showResult(QStringLiteral("Test log queued. Check the Vorazar project in PostHog Logs."));
    });
    connect(m_sendError, &QPushButton::clicked, this, [this] {
        m_analytics.captureError(AnalyticsFailure::developmentTest);
        m_analytics.flush();
        showResult(QStringLiteral("Handled test error queued. Check PostHog Error Tracking."));
    });
    connect(m_flush, &QPushButton::clicked, this, [this] {
        m_analytics.flush();
        showResult(QStringLiteral("Delivery requested. Offline events remain queued for retry."));
    });
    // The subscribers may run before the new value is stored, so update() waits for the next turn.
    // The pointer is tested again there because the view may be gone by then.
    const QPointer<PostHogTestingView> self(this);
    const auto later = [self](const bool &) {
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->update();
        });
    };
    m_subscriptions.push_back(m_analytics.isEnabled.subscribe(later));
    m_subscriptions.push_back(m_analytics.diagnosticsEnabled.subscribe(later));
    update();
}

// update() decides whether the label is visible, so the text has to be set before it runs.
void PostHogTestingView::showResult(const QString &text)
{
    m_result->setText(text);
    update();
}

void PostHogTestingView::update()
{
    const bool enabled = m_analytics.isEnabled.value();
    // Diagnostics count only while analytics is on. With analytics on and diagnostics off, just
    // the flush button is usable; with analytics off, all three are disabled whatever the
    // diagnostics value.
    const bool diagnostics = enabled && m_analytics.diagnosticsEnabled.value();
    m_sendLog->setEnabled(diagnostics);
    m_sendError->setEnabled(diagnostics);
    m_flush->setEnabled(enabled);
    m_result->setVisible(!m_result->text().isEmpty());
}

} // namespace Vorazar

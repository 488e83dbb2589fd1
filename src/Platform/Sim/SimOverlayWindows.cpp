/*
 * Simulates overlay windows as records in memory: making a window adds its record, its setters
 * write to it, and destroying the window erases it. The factory and its windows share one State,
 * so switches set on the factory also apply to windows already made. Painting is simulated with
 * sequence numbers: a mark or an order front schedules a scheduler turn, which copies the marked
 * number to the painted one, and hasPresentation() compares against that. Records, stacking order
 * and hit tests are read back from the same State.
 */
#include "Platform/Sim/SimOverlayWindows.h"

#include "Platform/CaptureExclusions.h"
#include "Platform/DisplayLink.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/Scheduler.h"

#include <QWidget>

#include <algorithm>

namespace Vorazar {

// Held by shared pointer from the factory and each window, so a window can still reach its record
// after the factory is gone. The exclusions are only borrowed and must outlive the windows.
struct SimOverlayWindows::State {
    std::map<std::uint32_t, SimOverlayRecord> records;
    std::uint64_t lastOrder = 0;
    bool stalled = false;
    bool confirmed = false;
    double pollSeconds = 0;
    bool lagging = false;
    Platform::CaptureExclusions *exclusions = nullptr;
};

namespace {

using Platform::OverlayWindowKind;

class SimOverlayWindow final : public Platform::OverlayWindow {
public:
    SimOverlayWindow(std::shared_ptr<SimOverlayWindows::State> state, Scheduler &scheduler, std::uint32_t windowNumber,
                     OverlayWindowKind kind)
        : m_state(std::move(state))
        , m_scheduler(scheduler)
        , m_number(windowNumber)
    {
        m_state->records[m_number] = SimOverlayRecord{.windowNumber = m_number, .kind = kind};
    }

    ~SimOverlayWindow() override
    {
        // The paint task captures this, so it must be cancelled before the window goes.
        m_scheduler.cancel(m_paint);
        if (m_state->exclusions)
            m_state->exclusions->remove(m_number);
        m_state->records.erase(m_number);
    }

    OverlayWindowKind kind() const override { return record().kind; }
    // Callers see 0 until the window is realized, though its record is filed under the real number
    // from construction.
    std::uint32_t windowNumber() const override { return record().realized ? m_number : 0; }
    void realize() override { record().realized = true; }

    void setLevel(int level) override { record().level = level; }
    void setFrame(Rect cocoaFrame) override { record().frame = cocoaFrame; }
    void setAlpha(double alpha) override { record().alpha = alpha; }
    void setIgnoresMouseEvents(bool ignores) override { record().ignoresMouseEvents = ignores; }
    void setExcludedFromCapture(bool excluded) override
    {
        record().excludedFromCapture = excluded;
        if (!m_state->exclusions)
            return;
        if (excluded)
            m_state->exclusions->insert(m_number);
        else
            m_state->exclusions->remove(m_number);
    }
    void setContent(QWidget *content) override
    {
        // Nothing of a simulated window reaches the screen; its parentless content never becomes a window.
        if (content)
            content->setAttribute(Qt::WA_DontShowOnScreen);
        record().content = content;
    }

    void orderFront() override
    {
        auto &r = record();
        r.realized = true;
        r.visible = true;
        // The shared counter gives each order front a higher number than those before, so showing
        // a window again raises it within its level. The paint scheduled next picks up content
        // marked while the window was hidden.
        r.order = ++m_state->lastOrder;
        schedulePaint();
    }
    void orderOut() override { record().visible = false; }
    bool isVisible() const override { return record().visible; }
    void orderOnceInvisibly() override
    {
        auto &r = record();
        r.realized = true;
        ++r.invisibleOrders;
    }

    void markContentChanged(std::uint64_t sequence) override
    {
        record().markedSequence = sequence;
        schedulePaint();
    }
    bool hasPresentation(std::uint64_t sequence) const override
    {
        const auto &r = record();
        // Only the latest painted number matches: if 3 and 4 are marked before the turn runs, 4
        // counts as presented and 3 does not.
        return r.visible && r.paintedSequence == sequence;
    }
    bool presentationIsConfirmed() const override { return m_state->confirmed; }
    double presentationPollSeconds() const override { return m_state->pollSeconds; }
    bool isReadyForFrame() const override { return !m_state->lagging; }

private:
    SimOverlayRecord &record() { return m_state->records.at(m_number); }
    const SimOverlayRecord &record() const { return m_state->records.at(m_number); }

    void schedulePaint()
    {
        // One pending task serves several marks, since it reads the marked number when it runs.
        if (m_paint.isValid())
            return;
        m_paint = m_scheduler.after(0, [this] {
            // Cleared first so that a later mark can schedule again. A turn that finds the window
            // hidden or painting stalled is not retried; the next mark or order front schedules a
            // new one.
            m_paint = {};
            auto &r = record();
            if (r.visible && !m_state->stalled)
                r.paintedSequence = r.markedSequence;
        });
    }

    std::shared_ptr<SimOverlayWindows::State> m_state;
    Scheduler &m_scheduler;
    std::uint32_t m_number;
    TimerId m_paint;
};

bool above(const SimOverlayRecord &a, const SimOverlayRecord &b)
{
    // The level decides before the order: level 3 with order 1 is above level 0 with order 9.
    return a.level != b.level ? a.level > b.level : a.order > b.order;
}

} // namespace

SimOverlayWindows::SimOverlayWindows(SimDesktop &desktop, Scheduler &scheduler, Platform::CaptureExclusions *exclusions)
    : m_desktop(desktop)
    , m_scheduler(scheduler)
    , m_state(std::make_shared<State>())
{
    m_state->exclusions = exclusions;
}

SimOverlayWindows::~SimOverlayWindows() = default;

std::unique_ptr<Platform::OverlayWindow> SimOverlayWindows::makeWindow(OverlayWindowKind kind)
{
    return std::make_unique<SimOverlayWindow>(m_state, m_scheduler, m_desktop.takeWindowNumber(), kind);
}

std::unique_ptr<Platform::DisplayLink> SimOverlayWindows::displayLink(Rect cocoaFrame)
{
    return Platform::DisplayLink::forFrame(m_scheduler, m_desktop.displays(), cocoaFrame);
}

QList<SimOverlayRecord> SimOverlayWindows::records() const
{
    QList<SimOverlayRecord> list;
    for (const auto &[number, record] : m_state->records)
        list << record;
    return list;
}

std::optional<SimOverlayRecord> SimOverlayWindows::record(std::uint32_t windowNumber) const
{
    const auto it = m_state->records.find(windowNumber);
    if (it == m_state->records.end())
        return std::nullopt;
    return it->second;
}

QList<std::uint32_t> SimOverlayWindows::stackingOrder() const
{
    QList<SimOverlayRecord> shown;
    for (const auto &[number, record] : m_state->records)
        if (record.visible)
            shown << record;
    // The swapped arguments sort the lowest window first.
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return above(b, a); });
    QList<std::uint32_t> numbers;
    for (const auto &record : shown)
        numbers << record.windowNumber;
    return numbers;
}

void SimOverlayWindows::setPaintingStalled(bool stalled) { m_state->stalled = stalled; }

void SimOverlayWindows::setPresentationPollSeconds(double seconds) { m_state->pollSeconds = seconds; }

void SimOverlayWindows::setPresentationConfirmed(bool confirmed) { m_state->confirmed = confirmed; }

void SimOverlayWindows::setFramesLagging(bool lagging) { m_state->lagging = lagging; }

SimOverlayHit SimOverlayWindows::hitTest(Point cocoaPoint) const
{
    const SimOverlayRecord *overlay = nullptr;
    for (const auto &[number, record] : m_state->records) {
        if (!record.visible || record.ignoresMouseEvents || !record.frame.contains(cocoaPoint))
            continue;
        if (!overlay || above(record, *overlay))
            overlay = &record;
    }
    const double primaryHeight = m_desktop.primaryHeight();
    const SimWindow *window = nullptr;
    for (const SimWindow *candidate : m_desktop.windowsFrontToBack()) {
        const Rect f = candidate->frame();
        // Sim window frames count y downward from the top of the primary display, so they are
        // flipped: with a primary height of 900, a frame from y 100 to 300 starts at Cocoa y 600.
        const Rect cocoa(f.minX(), primaryHeight - f.maxY(), f.width(), f.height());
        if (candidate->isOnScreen() && cocoa.contains(cocoaPoint)) {
            window = candidate;
            break;
        }
    }
    // A tie goes to the overlay: level 3 beats a window on layer 3 but not one on layer 4.
    if (overlay && (!window || overlay->level >= window->state().layer))
        return {SimOverlayHit::Kind::overlay, overlay->windowNumber};
    if (window)
        return {SimOverlayHit::Kind::window, window->windowNumber()};
    return {};
}

} // namespace Vorazar

#pragma once

#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

// What a stage kept on screen for the next transition of its window shows, and in which world:
// the window and its owner, where the real window stands and where the frozen proxy shows it
// (accessibility space), the stage panels' and the screens' frames by display (Cocoa space),
// the primary display height and the stage's own windows a capture catalog can list. Every use
// of the kept stage checks the contract against the live world first; any difference ends the
// hand-off. Pure, except that transfer and associate rewrite the owner.
class WindowProxyPreparationHandoff {
public:
    enum class Completion {
        ignore, // the operation was already replaced: nothing to do
        retain, // the settled stage stays on screen as the kept stage
        finish, // the operation ends and its stages close
    };

    using DisplayFrames = QMap<std::uint32_t, Rect>;

    // One window of a capture catalog: its number and its owner process, when known.
    struct CatalogWindow {
        std::uint32_t windowID = 0;
        std::optional<std::int32_t> processIdentifier;

        bool operator==(const CatalogWindow &) const = default;
    };

    // Nothing when, tested in this order: the window is 0; the overlay process is not above 0;
    // the published, then the presentation frame is unusable; the presentation frame is not
    // within 4 points of the published one; the panel frames are empty, have a display 0 or an
    // unusable frame; the same for the screens; a panel frame is not exactly its screen's; the
    // primary display height is not finite and positive; the overlay windows hold 0.
    static std::optional<WindowProxyPreparationHandoff>
    make(std::uint64_t generation, const QUuid &transitionID, std::uint32_t windowID, std::int32_t processIdentifier,
         const Rect &publishedFrame, const Rect &presentationFrame, const DisplayFrames &displayFrames,
         const DisplayFrames &desktopDisplayFrames, double primaryDisplayHeight,
         const QSet<std::uint32_t> &overlayWindowIDs, std::int32_t overlayProcessIdentifier);

    std::uint64_t generation() const { return m_generation; }
    const QUuid &transitionID() const { return m_transitionID; }
    std::uint32_t windowID() const { return m_windowID; }
    std::int32_t processIdentifier() const { return m_processIdentifier; }
    const Rect &publishedFrame() const { return m_publishedFrame; }
    const Rect &presentationFrame() const { return m_presentationFrame; }
    const DisplayFrames &displayFrames() const { return m_displayFrames; }
    const DisplayFrames &desktopDisplayFrames() const { return m_desktopDisplayFrames; }
    double primaryDisplayHeight() const { return m_primaryDisplayHeight; }
    const QSet<std::uint32_t> &overlayWindowIDs() const { return m_overlayWindowIDs; }
    std::int32_t overlayProcessIdentifier() const { return m_overlayProcessIdentifier; }

    bool operator==(const WindowProxyPreparationHandoff &) const = default;

    // Same generation, window and (present) owner process; the source frame within 4 points of
    // the published frame; the primary display height and every screen frame exactly as kept.
    bool accepts(std::uint64_t generation, std::uint32_t windowID, std::optional<std::int32_t> processIdentifier,
                 const Rect &sourceFrame, const DisplayFrames &currentDisplayFrames,
                 double currentPrimaryDisplayHeight) const;

    // Moves the contract to a new owner when it accepts the world for the old one and the two
    // generations differ; changes nothing otherwise.
    bool transfer(std::uint64_t from, std::uint64_t to, const QUuid &transitionID, std::uint32_t windowID,
                  std::optional<std::int32_t> processIdentifier, const Rect &sourceFrame,
                  const DisplayFrames &currentDisplayFrames, double currentPrimaryDisplayHeight);

    void associate(const QUuid &transitionID, std::uint64_t generation);

    bool canAbandon(const QUuid &transitionID, std::uint64_t generation, bool predecessorIsActive) const;

    // accepts(), then a replacement stage showing the window within 4 points of where the kept
    // proxy shows it, on panels with exactly the kept panels' frames.
    bool canRetire(std::uint64_t generation, std::uint32_t windowID, std::optional<std::int32_t> processIdentifier,
                   const Rect &sourceFrame, const Rect &replacementPose, const DisplayFrames &currentDisplayFrames,
                   double currentPrimaryDisplayHeight, const DisplayFrames &publishedReplacementDisplays) const;

    // The catalog lists each of the stage's own windows exactly once, owned by this process.
    // True for any catalog when the stage has none a catalog can list.
    bool hasExactOverlayOwners(const QList<CatalogWindow> &windows) const;

    // The catalog lists every panel's display with exactly the panel's frame; more displays are
    // fine, none at all is not.
    bool hasCaptureDisplays(const DisplayFrames &displays) const;

    static Completion completion(std::uint64_t ownerGeneration, std::optional<std::uint64_t> currentOwnerGeneration,
                                 std::optional<std::uint64_t> activeGeneration,
                                 std::optional<std::uint64_t> bridgeGeneration, bool predecessorIsActive,
                                 bool retainingSettledSource);

    // Stage-local coverage of a stage at `from` re-expressed for a stage at `to`.
    static QList<Rect> rebaseVisualCoverage(const QList<Rect> &coverage, const Rect &from, const Rect &to);

    // The cached catalog when it still fits the kept stage, else one refreshed catalog that does
    // (handed to acceptRefresh first); nothing when the run stopped owning the stage, the
    // refresh failed or its catalog does not fit either.
    template <typename T>
    static QCoro::Task<std::optional<T>>
    catalog(T cached, std::function<bool()> isCurrent, std::function<bool(const T &)> hasExactOwners,
            std::function<QCoro::Task<std::optional<T>>()> refresh, std::function<void(const T &)> acceptRefresh)
    {
        if (!isCurrent())
            co_return std::nullopt;
        if (hasExactOwners(cached))
            co_return std::optional<T>(std::move(cached));
        auto pending = refresh();
        std::optional<T> refreshed = co_await pending;
        if (!refreshed)
            co_return std::nullopt;
        if (!isCurrent() || !hasExactOwners(*refreshed))
            co_return std::nullopt;
        acceptRefresh(*refreshed);
        co_return refreshed;
    }

private:
    WindowProxyPreparationHandoff() = default;

    std::uint64_t m_generation = 0;
    QUuid m_transitionID;
    std::uint32_t m_windowID = 0;
    std::int32_t m_processIdentifier = 0;
    Rect m_publishedFrame;
    Rect m_presentationFrame;
    DisplayFrames m_displayFrames;
    DisplayFrames m_desktopDisplayFrames;
    double m_primaryDisplayHeight = 0;
    QSet<std::uint32_t> m_overlayWindowIDs;
    std::int32_t m_overlayProcessIdentifier = 0;
};

QString toString(WindowProxyPreparationHandoff::Completion completion);

} // namespace Vorazar

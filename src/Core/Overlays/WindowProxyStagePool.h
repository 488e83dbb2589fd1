#pragma once

#include "Core/Overlays/WindowProxyStagePanel.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Vorazar {

// Idle stage panels per display and role, and the panels lent out of it. Idle panels are held;
// lent ones are only remembered (weakly), so a lent panel dropped without being recycled stops
// counting. Any panel type serves.
template <typename Panel>
class WindowProxyStagePool {
public:
    struct Key {
        std::uint32_t displayID = 0;
        WindowProxyStageRole role = WindowProxyStageRole::visual;

        bool operator==(const Key &) const = default;
        auto operator<=>(const Key &) const = default;
    };

    struct Lent {
        Key key;
        std::weak_ptr<Panel> panel;
    };

    // Idle panels kept per key: 1 visual, 4 input shields.
    static constexpr std::size_t capacity(WindowProxyStageRole role)
    {
        return role == WindowProxyStageRole::visual ? 1 : 4;
    }
    // Panels prefill wants available per key.
    static constexpr std::size_t prefillCount(WindowProxyStageRole) { return 1; }

    // The most recently recycled idle panel of the key, now lent; null when none is idle.
    std::shared_ptr<Panel> take(std::uint32_t displayID, WindowProxyStageRole role)
    {
        const Key key{displayID, role};
        const auto it = m_idle.find(key);
        if (it == m_idle.end() || it->second.empty())
            return nullptr;
        auto panel = std::move(it->second.back());
        it->second.pop_back();
        if (it->second.empty())
            m_idle.erase(it);
        lend(panel, displayID, role);
        return panel;
    }

    void lend(const std::shared_ptr<Panel> &panel, std::uint32_t displayID, WindowProxyStageRole role)
    {
        std::erase_if(m_lent, [](const auto &entry) { return entry.second.panel.expired(); });
        m_lent[panel.get()] = Lent{Key{displayID, role}, panel};
    }

    // Back to the idle list, newest last; the oldest beyond the capacity are dropped.
    void recycle(const std::shared_ptr<Panel> &panel, std::uint32_t displayID, WindowProxyStageRole role)
    {
        m_lent.erase(panel.get());
        auto &list = m_idle[Key{displayID, role}];
        if (std::find(list.begin(), list.end(), panel) != list.end())
            return;
        list.push_back(panel);
        const std::size_t limit = capacity(role);
        if (list.size() > limit)
            list.erase(list.begin(), list.begin() + std::ptrdiff_t(list.size() - limit));
    }

    // One key per missing panel: displays in the order given, visual before input shield.
    QList<Key> shortfall(const QList<std::uint32_t> &displayIDs) const
    {
        QList<Key> missing;
        for (const std::uint32_t displayID : displayIDs) {
            for (const WindowProxyStageRole role : allWindowProxyStageRoles) {
                const Key key{displayID, role};
                std::size_t available = idleCount(key);
                for (const auto &[identity, lent] : m_lent)
                    if (lent.key == key && !lent.panel.expired())
                        ++available;
                for (std::size_t i = available; i < prefillCount(role); ++i)
                    missing << key;
            }
        }
        return missing;
    }

    bool hasLentPanels() const
    {
        return std::any_of(m_lent.begin(), m_lent.end(),
                           [](const auto &entry) { return !entry.second.panel.expired(); });
    }

    // Drops every idle panel; lent records stay.
    void removeAll() { m_idle.clear(); }

    std::size_t idleCount(const Key &key) const
    {
        const auto it = m_idle.find(key);
        return it == m_idle.end() ? 0 : it->second.size();
    }
    std::size_t lentRecordCount() const { return m_lent.size(); }

private:
    std::map<Key, std::vector<std::shared_ptr<Panel>>> m_idle;
    std::map<const Panel *, Lent> m_lent;
};

} // namespace Vorazar

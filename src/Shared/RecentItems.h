#pragma once

#include <QList>

#include <utility>

namespace Vorazar {

// The last few items a stand-in was given, so tests can see what reached it; older ones are
// dropped, so a long run holds no more than the capacity.
template <typename T, qsizetype Capacity = 8>
class RecentItems {
public:
    static constexpr qsizetype capacity = Capacity;

    void append(T item)
    {
        if (m_items.size() == Capacity)
            m_items.removeFirst();
        m_items.append(std::move(item));
    }
    // Oldest first.
    const QList<T> &items() const { return m_items; }

private:
    QList<T> m_items;
};

} // namespace Vorazar

#pragma once

#include "Platform/KeyboardLayout.h"

namespace Vorazar {

// Two fixed layouts to switch between, as a user switches input sources: the US layout and the
// German one (y and z swapped, umlauts, dead accent keys, @ on Option-L), plus none, which maps
// no key at all (an input method without a key layout).
class SimKeyboardLayout final : public Platform::KeyboardLayout {
    Q_OBJECT
public:
    enum class Layout {
        unitedStates,
        german,
        none,
    };

    explicit SimKeyboardLayout(Layout layout = Layout::unitedStates, QObject *parent = nullptr);

    Layout layout() const { return m_layout; }
    // Sends layoutChanged() when the layout differs from the current one.
    void setLayout(Layout layout);

    std::optional<QString> inputSourceID() const override; // "us", "de"; absent for none
    std::optional<QString> character(std::uint16_t keyCode, std::uint64_t modifiers = 0) const override;
    std::optional<QString> capLabel(std::uint16_t keyCode) const override;

private:
    Layout m_layout;
};

QString toString(SimKeyboardLayout::Layout layout);

} // namespace Vorazar

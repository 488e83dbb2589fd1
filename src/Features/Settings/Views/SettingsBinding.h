#pragma once

#include <functional>

namespace Vorazar {

// A two-way binding: how a view reads a value it does not own and writes it back.
template <typename T>
struct SettingsBinding {
    std::function<T()> get;
    std::function<void(const T &)> set;
};

// Views that read bindings re-read them here when their source may have changed.
class SettingsBoundView {
public:
    virtual ~SettingsBoundView() = default;
    virtual void refresh() = 0;
};

} // namespace Vorazar

#pragma once

#include "Shared/Published.h"

#include <concepts>
#include <type_traits>

namespace Vorazar {

// The user settings the window service reads, each read afresh where it is used. They stay in
// the preferences store; the service keeps references to them only, so its header needs none of
// the store's. Anything with published members of these names converts, the preferences store
// above all:
//
//     WindowManagerService service(preferences, system);
//
// Every referenced value must outlive the service.
struct WindowServiceSettings {
    const Published<bool> &masterEnabled;
    const Published<bool> &windowAnimationsEnabled;
    const Published<double> &windowAnimationDuration; // seconds
    const Published<double> &snapGap; // points
    const Published<bool> &preferNativeWindowTiling;
    const Published<double> &maximumTiledWindows;
    const Published<bool> &edgeSnapRestoresSizeOnDragAway;
    const Published<bool> &switcherIncludesOtherSpaces;

    template <typename Store>
    requires(!std::same_as<std::remove_cvref_t<Store>, WindowServiceSettings>) && requires(const Store &store)
    {
        {
            store.masterEnabled.value()
            } -> std::convertible_to<bool>;
        {
            store.snapGap.value()
            } -> std::convertible_to<double>;
    }
    WindowServiceSettings(const Store &store)
        : masterEnabled(store.masterEnabled)
        , windowAnimationsEnabled(store.windowAnimationsEnabled)
        , windowAnimationDuration(store.windowAnimationDuration)
        , snapGap(store.snapGap)
        , preferNativeWindowTiling(store.preferNativeWindowTiling)
        , maximumTiledWindows(store.maximumTiledWindows)
        , edgeSnapRestoresSizeOnDragAway(store.edgeSnapRestoresSizeOnDragAway)
        , switcherIncludesOtherSpaces(store.switcherIncludesOtherSpaces)
    {
    }
};

} // namespace Vorazar

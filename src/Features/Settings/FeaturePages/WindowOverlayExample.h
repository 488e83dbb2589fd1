#pragma once

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/Settings/FeaturePages/SettingsExampleWindow.h"
#include "Shared/Subscription.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace Vorazar {

class DockPreviewView;
class PreferencesStore;
class Scheduler;
class WindowSwitcherView;

namespace Platform {
class KeyboardLayout;
}

// What the example hands the real overlay views, and how it draws its thumbnails.
struct WindowOverlayExampleEnvironment {
    const Platform::KeyboardLayout &keyboardLayout;
    Scheduler *scheduler = nullptr; // none: every change shows at once
    std::function<bool()> reduceMotion = {};
    // A sample's document at 440 x 280, light or dark; a null image is a failed render. None:
    // SettingsExampleDocument::render.
    std::function<QImage(const SettingsExampleWindow &, bool dark)> render = {};
};

// A live switcher (or Dock preview) panel filled with the sample windows, built from the real
// overlay view so that it follows the same settings. Selecting, closing and resetting act on its
// own list only; it writes no setting and touches no real window. Every showing, and every change
// between light and dark, starts again from the samples.
class WindowOverlayExample : public QWidget {
    Q_OBJECT
public:
    static constexpr int switcherHeight = 242;
    static constexpr int dockMaximumWidth = 470;
    static constexpr int dockHeight = 220;

    WindowOverlayExample(bool isDock, PreferencesStore &preferences, WindowOverlayExampleEnvironment environment,
                         QWidget *parent = nullptr);
    ~WindowOverlayExample() override;

    bool isDock() const { return m_isDock; }
    const WindowListOverlayModel &model() const { return m_model; }
    // The example's own list; changing it touches no real window.
    WindowListOverlayModel &model() { return m_model; }
    // The text after "Selected: ".
    const QString &selectedTitle() const { return m_selectedTitle; }
    // The appearance the thumbnails were last drawn in.
    bool isDark() const { return m_dark; }

    QLabel *selectedLabel() const { return m_selectedLabel; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *nextButton() const { return m_next; } // none in the Dock variant
    WindowSwitcherView *switcherView() const { return m_switcher; }
    DockPreviewView *dockView() const { return m_dock; }

    // A window's title as the example shows it: "Untitled Window" for an empty one, nothing for
    // no window.
    static QString titleOf(const std::optional<WindowDescriptor> &window);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadExamples();
    void select(const WindowDescriptor &window);
    void close(const WindowDescriptor &window);
    void nextWindow();
    void setSelectedTitle(const QString &title);
    bool readsDark() const;

    bool m_isDock;
    PreferencesStore &m_preferences;
    WindowOverlayExampleEnvironment m_environment;
    WindowListOverlayModel m_model;
    QString m_selectedTitle = QStringLiteral("Project notes");
    bool m_dark = false;
    WindowSwitcherView *m_switcher = nullptr;
    DockPreviewView *m_dock = nullptr;
    QLabel *m_selectedLabel = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_next = nullptr;
    Subscription m_shortcuts;
    Subscription m_selection;
};

} // namespace Vorazar

#include "AppControllerFixture.h"

#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Shared/Interface/WheelEditingGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The wheel over every value control of every page, as the window system delivers it.
class SettingsWheelTest : public AppControllerFixture {
protected:
    SettingsRootView &open()
    {
        window = std::make_unique<SettingsWindow>(QStringLiteral("Vorazar"));
        root = new SettingsRootView(settingsRootServices(controller(), false), false);
        window->setContent(root);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Short, so that every page scrolls.
        window->setMinimumSize(0, 0);
        root->setMinimumSize(0, 0);
        window->resize(760, 320);
        return *root;
    }

    ~SettingsWheelTest() override
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    // A notch of the wheel over the middle of `control`, spontaneous as the window system's: Qt
    // offers what the control refuses to its parents.
    static void wheel(QWidget &control, int delta)
    {
        const QPointF local = QRectF(control.rect()).center();
        QWheelEvent event(local, control.mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(&control, &event);
        QCoreApplication::processEvents();
    }

    // What the control shows: a slider's position, a spin box's text, a combo box's choice.
    static QString value(const QWidget &control)
    {
        if (const auto *slider = qobject_cast<const QAbstractSlider *>(&control))
            return QString::number(slider->value());
        if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(&control))
            return spin->text();
        return QString::number(qobject_cast<const QComboBox *>(&control)->currentIndex());
    }

    std::unique_ptr<SettingsWindow> window;
    SettingsRootView *root = nullptr;
};

TEST_F(SettingsWheelTest, TheWheelScrollsThePageAndEditsOnlyTheFocusedControl)
{
    open();
    int checked = 0;
    for (const SettingsSection section : allSettingsSections) {
        root->openSection(section);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        auto *page = qobject_cast<SettingsPage *>(root->content());
        if (!page || root->selection() != section)
            continue; // not offered on this desktop
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        // An edit may rebuild a part of the page: its old controls go.
        QList<QPointer<QWidget>> controls;
        for (QWidget *each : page->findChildren<QWidget *>())
            if (WheelEditingGuard::isValueControl(each))
                controls.append(each);
        for (const QPointer<QWidget> &control : controls) {
            if (!control || !control->isVisible() || !control->isEnabled())
                continue;
            SCOPED_TRACE((toString(section) + QStringLiteral(" ") + control->metaObject()->className()
                          + QStringLiteral(" ") + control->accessibleName())
                             .toStdString());
            ++checked;
            EXPECT_EQ(control->focusPolicy() & Qt::WheelFocus, Qt::StrongFocus) << "the wheel gives no focus";

            // Without focus: the page scrolls and the value stays.
            root->searchField().lineEdit().setFocus();
            ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";
            bar->setValue(0);
            const QString before = value(*control);
            wheel(*control, -120);
            EXPECT_EQ(value(*control), before);
            EXPECT_GT(bar->value(), 0) << "the page scrolled";
            EXPECT_FALSE(control->hasFocus());

            // With focus: the wheel edits, one way or the other (a control at its end lets the
            // page have the notch, as Qt does).
            control->setFocus();
            bool edited = false;
            for (const int delta : {-120, 120}) {
                const int scrolled = bar->value();
                wheel(*control, delta);
                if (value(*control) != before) {
                    edited = true;
                    EXPECT_EQ(bar->value(), scrolled) << "the edit does not scroll";
                    break;
                }
            }
            EXPECT_TRUE(edited);
        }
    }
    // Edge Snap's gap slider and Snap Island's controls at least.
    EXPECT_GE(checked, 3);
}

} // namespace

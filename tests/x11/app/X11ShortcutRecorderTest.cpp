/*
 * Records shortcuts with real key input on an X11 desktop while other clients compete for the same
 * keys. A capture button in a window of its own starts a recording, the local key monitor takes
 * the keyboard, and the typed chord ends up in the controller's preferences, where the tests read
 * it back. A second X connection plays the other program, since grabs conflict only between
 * different clients. Recording also suspends the application's hot keys, so the tests wait for the
 * capture to end before they rely on ordinary typing again.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "Shared/ApplicationNotifications.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11LocalKeyMonitor.h"

#include <QFile>
#include <QLineEdit>
#include <QWindow>
#include <QVBoxLayout>

#include <xcb/xcb.h>

using namespace Vorazar;

namespace {

// X keysyms, as typeChord takes them; the recorded definitions use other key codes.
constexpr xcb_keysym_t controlSym = 0xffe3;
constexpr xcb_keysym_t altSym = 0xffe9;
constexpr xcb_keysym_t leftSym = 0xff51;
constexpr xcb_keysym_t returnSym = 0xff0d;
constexpr std::uint64_t recorderControlAlt = ModifierFlag::control | ModifierFlag::option;

class X11ShortcutRecorderTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // The window takes the button with it, and both go before the base class tears down the
        // controller the button refers to. Closing the helper's connection makes the server drop
        // the grabs it still holds, such as the first test's Control+Alt+T.
        window.reset();
        helper.reset();
        if (term)
            (void)desktop().killClient(*term);
        X11AppWindowFixture::TearDown();
    }

    // Its ASSERTs leave only this function, so callers check HasFatalFailure before they use the
    // window or the button.
    void openRecorder()
    {
        ShortcutCaptureEnvironment capture = controller->shortcutCaptureEnvironment();
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        button = new ShortcutCaptureButton({*controller, controller->shortcutCaptureRegistry(), capture, scheduler,
                                            notifications, ApplicationNotifications::didResignActive, std::nullopt},
                                           ShortcutTarget::window(WindowAction::leftHalf), controller->preferences());
        // The layout makes the button a child of the window, which deletes it.
        column->addWidget(button);
        window->setGeometry(700, 120, 360, 120);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(runUntil(
            [&] { return window->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    }

    // Starts recording and waits until our window holds the keyboard.
    void startRecording()
    {
        // The recording flag is set by the time this returns, but the keyboard may be taken later.
        // A chord typed before then could go to another client or to a hot key.
        button->toggleRecording();
        ASSERT_TRUE(button->coordinator().isRecording.value());
        auto *local = static_cast<X11LocalKeyMonitor *>(controller->shortcutCaptureEnvironment().localKeys);
        ASSERT_TRUE(runUntil([&] { return local->holdsKeyboard(); }));
    }

    // Reads the binding from the preferences, so it shows what was written and not what the button
    // displays.
    std::optional<ShortcutDefinition> leftHalf() const
    {
        return ShortcutTarget::window(WindowAction::leftHalf).shortcut(controller->preferences());
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window; valid only while that exists.
    ShortcutCaptureButton *button = nullptr;
    std::optional<X11TestClient> term;
    // The other program: a client of its own to the server, whose grabs compete with ours.
    std::unique_ptr<X11Connection> helper;
    QTemporaryDir typed;
};

// Three recordings take a chord that is our own hot key, a free one, and one that another client
// has grabbed; a fourth is ended by a click elsewhere.
TEST_F(X11ShortcutRecorderTest, RecordsCombinationsOthersHoldAndLetsGoWhenAnotherWindowIsClicked)
{
    ASSERT_TRUE(typed.isValid());
    const QString typedPath = typed.filePath(QStringLiteral("typed"));
    // The shell in the xterm copies its input to a file, so the test can read back which keys
    // reached that window.
    auto started =
        desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+300"), QStringLiteral("-e"),
                              QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cat > '%1'").arg(typedPath)});
    ASSERT_TRUE(started) << started.error().toStdString();
    term = *started;
    const Rect termFrame = outerFrame(term->window);

    // Our hot keys are live until a recording begins.
    controller->hotKeys().start();
    openRecorder();
    if (HasFatalFailure())
        return;
    const QRect windowFrame = window->frameGeometry();

    // Ctrl+Alt+Left, Left Half's own binding, is a live hot key until the recording begins.
    ASSERT_EQ(leftHalf(), (ShortcutDefinition{123, recorderControlAlt}));
    startRecording();
    typeChord({controlSym, altSym, leftSym});
    ASSERT_TRUE(runUntil([&] { return !button->coordinator().isRecording.value(); }));
    // The same chord is recorded again, so the binding looks the same before and after; only the
    // reported change shows that the recording took it.
    ASSERT_TRUE(controller->preferences().lastShortcutChange.value());
    EXPECT_EQ(controller->preferences().lastShortcutChange.value()->shortcut,
              (ShortcutDefinition{123, recorderControlAlt}));

    startRecording();
    typeChord({controlSym, altSym, 0x68}); // h
    ASSERT_TRUE(runUntil([&] { return !button->coordinator().isRecording.value(); }));
    EXPECT_EQ(leftHalf(), (ShortcutDefinition{4, recorderControlAlt}));
    // Keys arrive in order: a hot key for the first chord would have been handled by now.
    EXPECT_EQ(outerFrame(term->window), termFrame) << "the xterm stays";
    EXPECT_EQ(window->frameGeometry(), windowFrame) << "no hot key moved our window either";

    // Another client's passive grab does not take the combination from a recording.
    auto opened = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(opened);
    helper = std::move(*opened);
    const std::uint8_t keyT = keycodeOf(0x74);
    // The checked request waits for the server's answer, so the grab is in place before the
    // recording starts; null means no error.
    auto grab =
        xcb_request_check(helper->xcb(),
                          xcb_grab_key_checked(helper->xcb(), 1, helper->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                               keyT, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(grab, nullptr);
    // A passive grab is not activated while another client actively holds the keyboard, so this
    // chord goes to the recording.
    startRecording();
    typeChord({controlSym, altSym, 0x74});
    ASSERT_TRUE(runUntil([&] { return !button->coordinator().isRecording.value(); }));
    EXPECT_EQ(leftHalf(), (ShortcutDefinition{17, recorderControlAlt}));

    // A click on the xterm ends the recording; what is typed then reaches the xterm.
    startRecording();
    // The click makes another window active, which has to end the recording without a key being
    // typed.
    click(QPoint(int(termFrame.midX()), int(termFrame.midY())));
    ASSERT_TRUE(runUntil([&] { return !button->coordinator().isRecording.value(); }))
        << "application state " << int(QGuiApplication::applicationState()) << " active 0x" << std::hex
        << activeWindow() << " xterm 0x" << term->window << std::dec << " at " << toString(termFrame).toStdString()
        << " now " << toString(outerFrame(term->window)).toStdString() << "\n"
        << desktop().describeWindows().toStdString();
    ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == term->window; }));
    EXPECT_FALSE(
        static_cast<X11LocalKeyMonitor *>(controller->shortcutCaptureEnvironment().localKeys)->holdsKeyboard());
    EXPECT_TRUE(runUntil([&] { return !controller->isCapturingShortcut.value(); })) << "the hot keys resume";
    typeChord({0x6f}); // o
    typeChord({0x6b}); // k
    typeChord({returnSym});
    // The terminal hands its input to cat a line at a time, so the file stays empty until Return
    // has been typed.
    EXPECT_TRUE(runUntil([&] {
        QFile file(typedPath);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "ok\n";
    }));
    EXPECT_EQ(leftHalf(), (ShortcutDefinition{17, recorderControlAlt})) << "nothing typed there was recorded";
}

// The other client first holds the whole keyboard, then only one combination, and finally nothing,
// while the test follows where the keys go.
TEST_F(X11ShortcutRecorderTest, AKeyboardAnotherClientHoldsEndsTheRecordingWithAMessageAndTakesNothing)
{
    openRecorder();
    if (HasFatalFailure())
        return;
    // An ordinary control beside the button, to show at the end that plain typing reaches the
    // window again.
    auto *field = new QLineEdit;
    window->layout()->addWidget(field);
    auto *local = static_cast<X11LocalKeyMonitor *>(controller->shortcutCaptureEnvironment().localKeys);

    auto opened = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(opened);
    helper = std::move(*opened);
    // Waiting for the reply ensures that the grab is held before the recording is tried. A refused
    // grab is no X error but a status in the reply, hence both checks.
    const auto grabbed = xcb_grab_keyboard_reply(
        helper->xcb(),
        xcb_grab_keyboard(helper->xcb(), 0, helper->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    ASSERT_NE(grabbed, nullptr);
    ASSERT_EQ(grabbed->status, XCB_GRAB_STATUS_SUCCESS);
    free(grabbed);

    // Started before our side has heard of the other grab: still active, and refused.
    button->toggleRecording();
    // Checked without waiting: the refusal is known when toggleRecording returns, while the
    // message may appear later.
    EXPECT_FALSE(button->coordinator().isRecording.value());
    EXPECT_FALSE(local->holdsKeyboard());
    ASSERT_TRUE(runUntil([&] { return !button->rejectionLabel()->isHidden(); }));
    EXPECT_EQ(button->rejectionLabel()->text(),
              QStringLiteral("Another program holds the keyboard, so no keys can be recorded. "
                             "Try again once it lets go."));
    EXPECT_TRUE(runUntil([&] { return !controller->isCapturingShortcut.value(); })) << "the hot keys resume";

    // Once it lets go, the desktop's own combinations work and our window's keys reach its controls.
    xcb_ungrab_keyboard(helper->xcb(), XCB_CURRENT_TIME);
    const std::uint8_t keyT = keycodeOf(0x74);
    auto passive =
        xcb_request_check(helper->xcb(),
                          xcb_grab_key_checked(helper->xcb(), 1, helper->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                               keyT, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(passive, nullptr);
    typeChord({controlSym, altSym, 0x74});
    bool heard = false;
    EXPECT_TRUE(runUntil([&] {
        // Empties the queue on each poll and frees every event, as xcb leaves that to the caller.
        // The mask removes the bit that marks events sent by clients, and `heard` lives outside
        // the lambda to last from one poll to the next.
        while (xcb_generic_event_t *event = xcb_poll_for_event(helper->xcb())) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS
                && reinterpret_cast<xcb_key_press_event_t *>(event)->detail == keyT)
                heard = true;
            free(event);
        }
        return heard;
    })) << "the other client's Ctrl+Alt+T";
    // Any modifier releases every grab of this key; without the flush the request could stay in
    // the buffer and the key stay grabbed.
    xcb_ungrab_key(helper->xcb(), keyT, helper->root(), XCB_MOD_MASK_ANY);
    helper->flush();

    window->activateWindow();
    ASSERT_TRUE(runUntil(
        [&] { return window->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    field->setFocus();
    ASSERT_TRUE(runUntil([&] { return field->hasFocus(); }));
    typeChord({0x6f}); // o
    typeChord({0x6b}); // k
    EXPECT_TRUE(runUntil([&] { return field->text() == QStringLiteral("ok"); }))
        << "typed: " << field->text().toStdString();
    // The typed letters went to the field and did not start or feed a recording.
    EXPECT_FALSE(button->coordinator().isRecording.value());
}

} // namespace

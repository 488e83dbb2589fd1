/*
 * Checks which window the service treats as focused, and two searches behind such a choice: from a
 * dialog to its document, and from an element up to its window. Most tests build applications and
 * windows on a simulated desktop, then compare the handle the service answers with the one
 * expected. Activation, focus, the preferred process and the exclusion switch persist within a
 * test, so each expectation depends on the statements before it. The final test needs no desktop
 * and checks only how process identifiers are ordered.
 */
#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Core/Windows/FocusTargetResolver.h"
#include "Platform/AXNames.h"

using namespace Vorazar;
using Platform::AXElement;
namespace AX = Platform::AXName;

namespace {

class WindowFocusTest : public Testing::WindowManagerServiceFixture {
protected:
    // Wrapped in an optional to match what focusedWindow() answers, so an empty answer fails the
    // comparison instead of being dereferenced.
    std::optional<AXElement> handle(SimElement &element) { return element.handle(); }
};

TEST_F(WindowFocusTest, FrontmostApplicationsFocusedWindow)
{
    auto &editor = addApplication("editor");
    auto &doc1 = editor.addWindow({.title = "One"});
    auto &doc2 = editor.addWindow({.title = "Two"});
    auto &viewer = addApplication("viewer");
    auto &picture = viewer.addWindow({.title = "Picture"});

    // Relies on the simulation: the window added last has its application's focus, and adding
    // viewer later does not bring it to the front.
    EXPECT_EQ(service().focusedWindow(), handle(doc2));
    editor.setFocusedWindow(&doc1);
    EXPECT_EQ(service().focusedWindow(), handle(doc1));

    // The preferred target wins over the frontmost application.
    service().setPreferredTargetProcessIdentifier(viewer.processIdentifier());
    EXPECT_EQ(service().focusedWindow(), handle(picture));
    // Viewer comes to the front before the preference is cleared; otherwise the answer would fall
    // back to doc1.
    desktop.activate(viewer);
    service().setPreferredTargetProcessIdentifier(std::nullopt);
    EXPECT_EQ(service().focusedWindow(), handle(picture));
}

TEST_F(WindowFocusTest, HookAndPermission)
{
    auto &editor = addApplication("editor");
    editor.addWindow({.title = "One"});

    WindowManagerService::Collaborators collaborators;
    collaborators.interactionBackend = WindowInteractionBackend::live(desktop.accessibility(), {}, {});
    // Only this hook of the live backend is replaced. The editor has a real window, so 4242 can
    // come from nowhere else.
    collaborators.interactionBackend->focusedWindow = [] { return AXElement{4242}; };
    EXPECT_EQ(service(collaborators).focusedWindow(), AXElement{4242});
}

TEST_F(WindowFocusTest, NothingWithoutPermission)
{
    addApplication("editor").addWindow({.title = "One"});
    desktop.setAccessibilityTrusted(false);
    // A window exists, so the empty answer comes from the missing permission, not from an empty
    // desktop.
    EXPECT_EQ(service().focusedWindow(), std::nullopt);
}

TEST_F(WindowFocusTest, OwnWindowsAreLeftOutWhileExcluded)
{
    auto &other = addApplication("other");
    auto &otherWindow = other.addWindow({.title = "Other"});
    auto &own = addApplication("vorazar");
    auto &menuWindow = own.addWindow({.title = "Menu"});
    desktop.setCurrentProcessIdentifier(own.processIdentifier());
    desktop.activate(own);

    // Until the exclusion is switched on, the process's own window is an ordinary answer.
    EXPECT_EQ(service().focusedWindow(), handle(menuWindow));
    service().setExcludesOwnProcess(true);
    // Frontmost, system-focused and focused element are all this process: nothing.
    EXPECT_EQ(service().focusedWindow(), std::nullopt);
    service().setPreferredTargetProcessIdentifier(other.processIdentifier());
    EXPECT_EQ(service().focusedWindow(), handle(otherWindow));
}

TEST_F(WindowFocusTest, FocusedElementIsTheLastResort)
{
    auto &editor = addApplication("editor");
    // Not in "AXWindows", so neither "AXFocusedWindow" nor "AXMainWindow" names it.
    auto &hidden = editor.addWindow({.title = "Palette", .accessible = false});
    auto &field = hidden.addChild({.role = "AXTextField"});
    // The field is no window itself, so the answer has to be found by climbing to its parent.
    editor.setFocusedElement(&field);
    EXPECT_EQ(service().focusedWindow(), handle(hidden));
}

TEST_F(WindowFocusTest, DialogsGiveWayToTheirSoleDocument)
{
    // The first row meets every condition for choosing the document; each later row changes one
    // field and expects the dialog instead.
    struct Case {
        const char *name;
        bool modal;
        bool sizeSettable;
        int documents;
        bool minimizedDocument;
        bool expectDocument;
    };
    const Case cases[] = {
        {"non-modal fixed-size dialog", false, false, 1, false, true},
        {"two documents", false, false, 2, false, false},
        {"minimized document", false, false, 1, true, false},
        {"modal dialog", true, false, 1, false, false},
        {"resizable dialog", false, true, 1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh desktop per row keeps earlier rows' windows out of the document count.
        SimDesktop local(&scheduler);
        auto &app = local.addApplication(QStringLiteral("com.example.editor"));
        SimWindow *document = nullptr;
        for (int i = 0; i < c.documents; ++i)
            document = &app.addWindow({.title = QStringLiteral("Doc %1").arg(i), .minimized = c.minimizedDocument});
        auto &dialog = app.addWindow({.title = "Find",
                                      .frame = {200, 200, 300, 120},
                                      .subrole = AX::dialogSubrole,
                                      .modal = c.modal,
                                      .sizeSettable = c.sizeSettable});
        app.setFocusedWindow(&dialog);
        const auto preferred = WindowManagerService::preferredWindow(local.accessibility(), app.handle());
        // The document pointer is read only when a document is expected, and that row adds exactly
        // one.
        EXPECT_EQ(preferred, c.expectDocument ? document->handle() : dialog.handle());
    }
}

TEST_F(WindowFocusTest, ContainingWindowWalksAtMostSixteenParents)
{
    auto &window = addApplication("editor").addWindow({.title = "Deep"});
    // chain[0] is the window and chain[n] lies n parents below it.
    QList<SimElement *> chain{&window};
    for (int depth = 1; depth <= 17; ++depth)
        chain << &chain.last()->addChild({.role = "AXGroup"});
    // "AXWindow" would shortcut the walk; take it away from the chain.
    for (SimElement *element : chain.mid(1))
        element->failAttribute(AX::window, Platform::AXError::attributeUnsupported);

    auto &accessibility = desktop.accessibility();
    EXPECT_EQ(WindowManagerService::containingWindow(accessibility, window.handle()), window.handle());
    // chain[16] reaches the window on its sixteenth step; chain[17] would need a seventeenth and
    // gets nothing.
    EXPECT_EQ(WindowManagerService::containingWindow(accessibility, chain[16]->handle()), window.handle());
    EXPECT_EQ(WindowManagerService::containingWindow(accessibility, chain[17]->handle()), std::nullopt);

    // A parent whose role cannot be read is passed over.
    chain[1]->failAttribute(AX::role, Platform::AXError::cannotComplete);
    EXPECT_EQ(WindowManagerService::containingWindow(accessibility, chain[3]->handle()), window.handle());
    // The "AXWindow" attribute answers at once.
    chain[17]->clearFaults();
    // The element that was too deep above now resolves, since the attribute needs no walk.
    EXPECT_EQ(WindowManagerService::containingWindow(accessibility, chain[17]->handle()), window.handle());
}

} // namespace

// The first three arguments are candidates in order of precedence; the fourth is an identifier to
// leave out.
TEST(FocusTargetResolverTest, CandidateOrder)
{
    using FocusTargetResolver::candidateOrder;
    EXPECT_EQ(candidateOrder(1, 2, 3, std::nullopt), (QList<std::int32_t>{1, 2, 3}));
    // The missing first candidate is skipped and the repeated 2 is kept once.
    EXPECT_EQ(candidateOrder(std::nullopt, 2, 2, std::nullopt), (QList<std::int32_t>{2}));
    // The second 7 is a duplicate and 3 is excluded, which leaves only 7.
    EXPECT_EQ(candidateOrder(7, 7, 3, 3), (QList<std::int32_t>{7}));
    EXPECT_EQ(candidateOrder(std::nullopt, std::nullopt, std::nullopt, 1), QList<std::int32_t>{});
}

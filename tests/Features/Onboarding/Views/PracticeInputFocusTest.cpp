/*
 * Checks when key presses may drive the practice desktop, through one function that gets the
 * application-modal window, the open popup, the active window and the focus widget as arguments.
 * Passing them in lets most cases run without showing a window or moving the real focus; only a
 * sheet has to be found from the panel itself.
 */
#include "Features/Onboarding/Views/PracticeInputFocus.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

using namespace Vorazar;

TEST(PracticeInputFocusTest, TextFieldsAndNoActiveWindowBlockPracticeKeys)
{
    QWidget panel;
    auto *button = new QPushButton(&panel);
    auto *line = new QLineEdit(&panel);
    auto *text = new QTextEdit(&panel);
    auto *plain = new QPlainTextEdit(&panel);
    auto *spin = new QDoubleSpinBox(&panel);

    EXPECT_FALSE(practiceInputBlocked(nullptr, nullptr, &panel, nullptr)) << "no focus widget";
    EXPECT_FALSE(practiceInputBlocked(nullptr, nullptr, &panel, button));
    // None of these four classes derives from another of them, so each needs recognising in its
    // own right. The casts give the list a single element type.
    for (const QWidget *field : {static_cast<QWidget *>(line), static_cast<QWidget *>(text),
                                 static_cast<QWidget *>(plain), static_cast<QWidget *>(spin)})
        EXPECT_TRUE(practiceInputBlocked(nullptr, nullptr, &panel, field)) << field->metaObject()->className();
    EXPECT_TRUE(practiceInputBlocked(nullptr, nullptr, nullptr, button)) << "no active window";
    QWidget dialog;
    EXPECT_TRUE(practiceInputBlocked(&dialog, nullptr, &panel, button)) << "an application-modal window";
    // A picker's open list is a popup, not a modal window.
    QWidget list(nullptr, Qt::Popup);
    EXPECT_TRUE(practiceInputBlocked(nullptr, &list, &panel, button)) << "an open popup";
}

TEST(PracticeInputFocusTest, AVisibleSheetOverThePanelBlocksPracticeKeys)
{
    QWidget panel;
    panel.show();
    auto *sheet = new QWidget(&panel, Qt::Dialog);
    // Set while the sheet is hidden, because Qt applies a change of modality only when a window is
    // next shown.
    sheet->setWindowModality(Qt::WindowModal);
    EXPECT_FALSE(practiceInputBlocked(nullptr, nullptr, &panel, nullptr)) << "hidden";
    sheet->show();
    EXPECT_TRUE(practiceInputBlocked(nullptr, nullptr, &panel, nullptr));
    sheet->hide();
    EXPECT_FALSE(practiceInputBlocked(nullptr, nullptr, &panel, nullptr));
}

/*
 * Decides from windows and focus whether practice keys must be left to the panel; the rule takes
 * its widgets as parameters, and a wrapper supplies the application's current ones.
 */
#include "Features/Onboarding/Views/PracticeInputFocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace Vorazar {

bool practiceInputBlocked(const QWidget *modalWidget, const QWidget *popupWidget, const QWidget *activeWindow,
                          const QWidget *focusWidget)
{
    if (modalWidget || popupWidget || !activeWindow)
        return true;
    // findChildren() searches the whole tree, so a dialog parented to a nested widget counts too.
    for (const QWidget *child : activeWindow->findChildren<QWidget *>()) {
        if (child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal)
            return true;
    }
    // qobject_cast gives null for null, so having no focused widget does not block.
    return qobject_cast<const QLineEdit *>(focusWidget) || qobject_cast<const QTextEdit *>(focusWidget)
        || qobject_cast<const QPlainTextEdit *>(focusWidget) || qobject_cast<const QAbstractSpinBox *>(focusWidget);
}

bool practiceConfigurationInputBlocked()
{
    return practiceInputBlocked(QApplication::activeModalWidget(), QApplication::activePopupWidget(),
                                QApplication::activeWindow(), QApplication::focusWidget());
}

} // namespace Vorazar

#pragma once

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>

// Lets `key` click `button` anywhere in its window, once per press. A button's own
// shortcut plays a press animation first and folds the presses that come during it
// into one click, so quick presses would be lost.
inline void clickOnKey(QAbstractButton* button, const QKeySequence& key)
{
    auto* shortcut = new QShortcut(key, button);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
}

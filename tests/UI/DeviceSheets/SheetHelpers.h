#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace uitest {

// The named child widget of a sheet; fails the test when it is missing.
template <typename T>
T* part(const QWidget* sheet, const char* name)
{
    T* found = sheet->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void type(const QWidget* sheet, const char* field, const QString& text)
{
    if (auto* edit = part<QLineEdit>(sheet, field))
        edit->setText(text);
}

// The first button with this title under parent, or null.
inline QPushButton* buttonTitled(const QWidget* parent, const QString& title)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

}  // namespace uitest

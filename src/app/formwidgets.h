#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

// Small builders for the fixed-layout dialogs: every control gets its component name as
// object name (the tests find it by that) and its place in pixels.

// Tahoma 8 pt, the font of the program's windows.
inline QFont windowFont()
{
    QFont font(u"Tahoma"_qs);
    font.setPointSize(8);
    return font;
}

inline QLabel *newLabel(QWidget *parent, const QString &name, const QString &caption,
                        QPoint topLeft)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(topLeft);
    label->adjustSize();
    return label;
}

// A button that Enter presses while it has the focus; elsewhere Enter presses the dialog's
// default button (its OK).
inline QPushButton *newButton(QWidget *parent, const QString &name, const QString &caption,
                              const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(true);
    return button;
}

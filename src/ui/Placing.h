// How the window's parts put their controls in place: each where the layout
// table puts it and named as the table names it, with the fonts and the two
// kinds of label the window is made of.
#pragma once

#include "Bitmap.h"
#include "FormLayout.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <utility>

inline QFont FormFont(const QString &name, int pixelSize, bool bold = false, bool italic = false)
{
    QFont f = Kavlin::NamedFont(name);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// A control where the layout table puts it, named as the table names it.
template <class W, class... Args> W *Place(QWidget *parent, const FormLayout::TPlace &place, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(place.Name));
    w->setGeometry(place.Left, place.Top, place.Width, place.Height);
    return w;
}

// A label that keeps the size it is given and centres its caption at the top.
template <class L = QLabel>
L *FixedLabel(QWidget *parent, const FormLayout::TPlace &place, const QString &caption, const QFont &font)
{
    auto *l = Place<L>(parent, place, caption);
    l->setFont(font);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// A label that sizes itself to its caption from its top-left corner.
template <class L = QLabel>
L *AutoLabel(QWidget *parent, const FormLayout::TPlace &place, const QString &caption, const QFont &font,
             bool opaque = false)
{
    auto *l = Place<L>(parent, place, caption);
    l->setFont(font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setAutoFillBackground(opaque);
    l->adjustSize();
    return l;
}

/*
 * Shows a bitmap and an icon, the icon on top if both are set, and turns left clicks into a
 * signal. The bitmap is kept in device pixels while Qt's geometry is in layout pixels, so sizes,
 * repaint regions and drawing convert by the device pixel ratio.
 */
#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
}

int PictureBox::PixelWidth() const
{
    // At a ratio of 1.5, a width of 101 gives 151.5, rounded to 152.
    return qRound(width() * devicePixelRatioF());
}

int PictureBox::PixelHeight() const
{
    return qRound(height() * devicePixelRatioF());
}

void PictureBox::SetPicture(QImage picture)
{
    picture.setDevicePixelRatio(devicePixelRatioF());
    FPicture = std::move(picture);
    update();
}

void PictureBox::PictureChanged(const QRegion &pixels)
{
    const qreal ratio = FPicture.devicePixelRatio();
    if (ratio == 1) {
        update(pixels);
        return;
    }
    // Every layout pixel that holds a changed device pixel.
    QRegion layout;
    // At 1.5, device pixel 4 spans 2.67 to 3.33, so layout pixels 2 and 3 are both repainted.
    for (const QRect &r : pixels)
        layout += QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio).toAlignedRect();
    update(layout);
}

void PictureBox::SetIcon(const QIcon &icon, QSize natural)
{
    FIcon = icon;
    FIconSize = natural;
    update();
}

bool PictureBox::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) {
        const qreal ratio = devicePixelRatioF();
        // FRatio is 0 until the first of these events, which only records the ratio.
        if (FRatio != 0 && ratio != FRatio)
            emit RatioChanged();
        FRatio = ratio;
    }
    return QWidget::event(event);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!FPicture.isNull()) {
        // Only the parts asked for: a step changes little of a graph.
        const qreal ratio = FPicture.devicePixelRatio();
        for (const QRect &r : event->region())
            painter.drawImage(QRectF(r), FPicture,
                              QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    if (!FIcon.isNull()) {
        const QRect box(QPoint((width() - FIconSize.width()) / 2, (height() - FIconSize.height()) / 2), FIconSize);
        FIcon.paint(&painter, box);
    }
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the control before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

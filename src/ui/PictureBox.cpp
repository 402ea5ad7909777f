#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <utility>

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{}

int PictureBox::PixelWidth() const
{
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

void PictureBox::PictureChanged(const std::vector<QRect> &pixels)
{
    // A picture that covers the control hides whatever lies under it: its
    // repaints need not paint the parents first.
    setAttribute(Qt::WA_OpaquePaintEvent, FIcon.isNull() && FPicture.deviceIndependentSize().toSize() == size());
    // One rectangle round them all: every rectangle more costs a paint and
    // a transfer to the display of its own, far more than its pixels do.
    QRect all;
    for (const QRect &r : pixels)
        all |= r;
    // Every layout pixel that holds a changed device pixel.
    const qreal ratio = FPicture.devicePixelRatio();
    update(ratio == 1
               ? all
               : QRectF(all.x() / ratio, all.y() / ratio, all.width() / ratio, all.height() / ratio).toAlignedRect());
}

void PictureBox::SetIcon(const QIcon &icon, QSize natural)
{
    FIcon = icon;
    FIconSize = natural;
    update();
}

void PictureBox::CheckRatio()
{
    const qreal ratio = devicePixelRatioF();
    if (FRatio != 0 && ratio != FRatio) {
        FRatio = ratio;
        emit RatioChanged();
    }
    FRatio = ratio;
}

bool PictureBox::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        CheckRatio();
    return QWidget::event(event);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    // A change of density repaints everything, whatever caused it.
    CheckRatio();
    QPainter painter(this);
    if (!FPicture.isNull()) {
        // Only the parts asked for: a step changes little of a graph.
        const qreal ratio = FPicture.devicePixelRatio();
        for (const QRect &r : event->region()) {
            if (ratio == 1)
                painter.drawImage(r.topLeft(), FPicture, r);
            else
                painter.drawImage(QRectF(r), FPicture,
                                  QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
        }
    }
    if (!FIcon.isNull()) {
        const QRect box(QPoint((width() - FIconSize.width()) / 2, (height() - FIconSize.height()) / 2), FIconSize);
        FIcon.paint(&painter, box);
    }
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool second = std::exchange(FDoubleClick, false);
    if (!second && rect().contains(event->position().toPoint()))
        emit Click();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FDoubleClick = true;
}

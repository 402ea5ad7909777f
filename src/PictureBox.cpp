#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <utility>

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
}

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

QImage &PictureBox::PictureForWrite(int width, int height)
{
    if (FPicture.size() != QSize(width, height) || FPicture.format() != QImage::Format_RGB32)
        FPicture = QImage(width, height, QImage::Format_RGB32);
    FPicture.setDevicePixelRatio(devicePixelRatioF());
    return FPicture;
}

void PictureBox::SetIcon(const QIcon &icon, QSize natural)
{
    FIcon = icon;
    FIconSize = natural;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!FPicture.isNull())
        painter.drawImage(QPoint(0, 0), FPicture);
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

// An image control: shows either a bitmap picture, pixel for pixel on the
// screen's device pixels, or a vector picture centred in the control, drawn
// crisp at any density. A click on it is reported; a double-click is one click.
#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>

class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The control's size in device pixels: the size a bitmap picture needs
    // to fill it without scaling.
    int PixelWidth() const;
    int PixelHeight() const;

    const QImage &Picture() const { return FPicture; }
    bool HasPicture() const { return !FPicture.isNull(); }
    void SetPicture(QImage picture);
    // The picture to be overwritten whole, as a 32-bit image of the given
    // pixel size; call update() when it is done.
    QImage &PictureForWrite(int width, int height);

    // A vector picture of the given natural size (logical pixels), centred.
    void SetIcon(const QIcon &icon, QSize natural);
    const QIcon &Icon() const { return FIcon; }

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage FPicture;
    QIcon FIcon;
    QSize FIconSize;
    bool FDoubleClick = false; // the button is down for a double-click's second press
};

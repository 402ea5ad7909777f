// An image control: shows either a bitmap picture, pixel for pixel on the
// screen's device pixels, or a vector picture centred in the control, drawn
// crisp at any density. A click on it is reported; a double-click is one click.
#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <vector>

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
    // The picture itself, to be painted on in place at the control's pixel
    // size and density; PictureChanged then shows what changed.
    QImage &PictureForWrite() { return FPicture; }
    // Repaints the given pixels of the picture, and nothing else.
    void PictureChanged(const std::vector<QRect> &pixels);

    // A vector picture of the given natural size (logical pixels), centred.
    void SetIcon(const QIcon &icon, QSize natural);
    const QIcon &Icon() const { return FIcon; }

signals:
    void Click();
    // The control now lies on a screen of another density.
    void RatioChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Raises RatioChanged when the density differs from the last seen.
    void CheckRatio();

    QImage FPicture;
    QIcon FIcon;
    QSize FIconSize;
    bool FDoubleClick = false; // the button is down for a double-click's second press
    qreal FRatio = 0;
};

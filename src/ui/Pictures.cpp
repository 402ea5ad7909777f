#include "Pictures.h"

#if !KAVLIN_SVG_PICTURES
#include "QtVersions.h"
#include "StoredPicture.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <array>
#include <cmath>

namespace {

// Without QtSvg the build embeds each picture rendered from its SVG at
// densities 1, 2 and 3, stored as pixels (StoredPicture.h): no image
// decoder runs before the window's first frame. This engine reads the sizes
// from the headers and takes a density's pixels when a screen first draws
// it, and otherwise draws exactly as Qt's own icon of the three would: the
// density its Qt picks for the screen's, shrunk to fit a smaller size, and
// disabled or active as the style makes it.
class TPictureEngine final : public QIconEngine
{
public:
    explicit TPictureEngine(const QString &name)
        : FName(name)
        , FPresent(QFile::exists(File(0)))
    {}

    QIconEngine *clone() const override { return new TPictureEngine(*this); }
    QString key() const override { return QStringLiteral("KavlinPicture"); }
    bool isNull() override { return !FPresent; }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return Fitted(SizeOf(0), size); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (int k = 0; k < int(FDensities.size()); ++k)
                if (SizeOf(k).isValid())
                    sizes << SizeOf(k);
        return sizes;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override { return Shown(size, mode, 1.0); }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return Shown(QtVersions::IconEngineGetsDevicePixels ? size : size * scale, mode, scale);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, Shown(rect.size() * ratio, mode, ratio));
    }

private:
    QString File(int k) const { return QStringLiteral(":/") + StoredPicture::FileName(FName, k + 1); }

    // The picture for a screen of density scale, fitted within pixels.
    QPixmap Shown(const QSize &pixels, QIcon::Mode mode, qreal scale)
    {
        QPixmap pm = Density(Chosen(scale));
        if (pm.isNull())
            return pm;
        const QSize actual = Fitted(pm.size(), pixels);
        const QString key = QStringLiteral("kavlin_picture_%1_%2_%3_%4x%5")
                                .arg(pm.cacheKey())
                                .arg(int(mode))
                                .arg(QGuiApplication::palette().cacheKey())
                                .arg(actual.width())
                                .arg(actual.height());
        QPixmap shown;
        if (QPixmapCache::find(key, &shown))
            return shown;
        if (pm.size() != actual)
            pm = pm.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
            if (!generated.isNull())
                pm = generated;
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    // The index of the density that Qt's icon of the three draws at scale.
    int Chosen(qreal scale) const
    {
        const int count = int(FDensities.size());
        if constexpr (QtVersions::IconEnlargesNearestDensity) {
            int best = 0; // of two as near, the lower
            for (int k = 1; k < count; ++k)
                if (std::abs(k + 1 - scale) < std::abs(best + 1 - scale))
                    best = k;
            return best;
        }
        for (int k = 0; k < count; ++k)
            if (k + 1 >= scale)
                return k;
        return count - 1;
    }

    // The picture at density k + 1, made on first use.
    const QPixmap &Density(int k)
    {
        if (!FLoaded[k]) {
            QImage image = StoredPicture::Image(QResource(File(k)).uncompressedData());
            image.setDevicePixelRatio(k + 1);
            FDensities[k] = QPixmap::fromImage(image);
            FLoaded[k] = true;
        }
        return FDensities[k];
    }

    // The pixel size of density k + 1, read from its header on first use;
    // invalid where there is no such file.
    const QSize &SizeOf(int k)
    {
        if (!FSized[k]) {
            FSizes[k] = StoredPicture::Size(QResource(File(k)).uncompressedData());
            FSized[k] = true;
        }
        return FSizes[k];
    }

    // size, shrunk to fit within bound, keeping its aspect ratio.
    static QSize Fitted(QSize size, const QSize &bound)
    {
        if (!size.isNull() && (size.width() > bound.width() || size.height() > bound.height()))
            size.scale(bound, Qt::KeepAspectRatio);
        return size;
    }

    QString FName;
    bool FPresent; // asked for on every paint: found once
    std::array<QPixmap, 3> FDensities;
    std::array<bool, 3> FLoaded{};
    std::array<QSize, 3> FSizes;
    std::array<bool, 3> FSized{};
};

} // namespace
#endif

QIcon Picture(const QString &name)
{
#if KAVLIN_SVG_PICTURES
    return QIcon(QStringLiteral(":/%1.svg").arg(name));
#else
    return QIcon(new TPictureEngine(name));
#endif
}

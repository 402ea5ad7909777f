// The pictures of a build without QtSvg (stored pixels at densities 1 to 3)
// against the SVGs they are rendered from, and the committed Windows icon
// against kavlin.svg.
#include "Pictures.h"
#include "StoredPicture.h"
#include "SvgPictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QSet>
#include <QtEndian>
#include <QtTest>

namespace {

const QString ResourceDir = QStringLiteral(KAVLIN_RESOURCES_DIR);

QString SvgFile(const QString &name)
{
    return ResourceDir + u'/' + name + QStringLiteral(".svg");
}

// Largest difference of one channel between two premultiplied images of the
// same size.
int MaxChannelDifference(const QImage &a, const QImage &b)
{
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return worst;
}

quint16 Le16(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 Le32(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT
private slots:
    void storedPictureMatchesSvgAtEachDensity_data();
    void storedPictureMatchesSvgAtEachDensity();
    void pictureDrawsAsQtsOwnIcon_data();
    void pictureDrawsAsQtsOwnIcon();
    void sizeWithoutDecoding();
    void iconHoldsTheTwelveImages();
    void committedIconIsCurrent();
};

void TestPictures::storedPictureMatchesSvgAtEachDensity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<int>("density");
    const std::pair<const char *, QSize> pictures[] = {
        {"kavlin", {48, 48}}, {"swap", {48, 24}}, {"play", {22, 24}}, {"lamp1", {32, 32}}, {"lamp5", {32, 32}},
    };
    for (const auto &[name, natural] : pictures)
        for (int density : {1, 2, 3})
            QTest::addRow("%s@%dx", name, density) << QString::fromLatin1(name) << natural << density;
}

// What the program shows on a screen of each density is the picture rendered
// at that density, not a smaller one scaled up, pixel for pixel as QtSvg's
// own icon draws it.
void TestPictures::storedPictureMatchesSvgAtEachDensity()
{
    QFETCH(QString, name);
    QFETCH(QSize, natural);
    QFETCH(int, density);

    const QIcon icon = Picture(name);
    QVERIFY(!icon.isNull());
    const QPixmap shown = icon.pixmap(natural, density);
    QCOMPARE(shown.size(), natural * density);
    QCOMPARE(shown.devicePixelRatio(), qreal(density));

    const QImage reference = QIcon(SvgFile(name)).pixmap(natural, density).toImage();
    QCOMPARE(reference.size(), natural * density);
    QCOMPARE(MaxChannelDifference(shown.toImage(), reference), 0);
}

void TestPictures::pictureDrawsAsQtsOwnIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QList<qreal>>("scales");
    // Screens met one after the other, as a page is zoomed or a window moves:
    // each density decoded when first needed must not change which one
    // draws, halfway scales included.
    const QList<QList<qreal>> orders = {{1}, {3, 1, 1.5, 2.5}, {2, 1.5, 1, 1.25}, {1.75, 0.5, 2.25, 3.5}};
    for (const char *name : {"kavlin", "swap"})
        for (const QList<qreal> &scales : orders) {
            QStringList written;
            for (qreal scale : scales)
                written << QString::number(scale);
            QTest::addRow("%s %s", name, qPrintable(written.join(u' ')))
                << QString::fromLatin1(name) << (QString::fromLatin1(name) == u"swap" ? QSize(48, 24) : QSize(48, 48))
                << scales;
        }
}

// The picture as Qt's own icon of the three densities draws it: the same
// pixels at every scale and in every mode, asked for directly and painted.
void TestPictures::pictureDrawsAsQtsOwnIcon()
{
    QFETCH(QString, name);
    QFETCH(QSize, natural);
    QFETCH(QList<qreal>, scales);

    QIcon qts;
    for (int density : {1, 2, 3}) {
        QImage image = StoredPicture::Image(
            QResource(QStringLiteral(":/") + StoredPicture::FileName(name, density)).uncompressedData());
        image.setDevicePixelRatio(density);
        qts.addPixmap(QPixmap::fromImage(image));
    }
    const QIcon ours = Picture(name);
    QCOMPARE(ours.actualSize(natural / 2), qts.actualSize(natural / 2));

    const auto painted = [&](const QIcon &icon, qreal scale, QIcon::Mode mode) {
        QImage image((QSizeF(natural) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, QRect(QPoint(), natural), Qt::AlignCenter, mode);
        return image;
    };
    for (qreal scale : scales)
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            const QPixmap want = qts.pixmap(natural, scale, mode);
            const QPixmap got = ours.pixmap(natural, scale, mode);
            QCOMPARE(got.size(), want.size());
            QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
            QCOMPARE(got.toImage(), want.toImage());
            QCOMPARE(painted(ours, scale, mode), painted(qts, scale, mode));
        }
    QCOMPARE(ours.availableSizes(), qts.availableSizes());
}

// The size of a picture comes from its header: a screen that never draws it
// copies none of its pixels. Told of a stored picture whose pixels are not
// all there, the sizes are still the header's, and nothing is read past its
// end: it draws as nothing.
void TestPictures::sizeWithoutDecoding()
{
    const QIcon cut = Picture(QStringLiteral("header-only"));
    QVERIFY(!cut.isNull());
    const QByteArray stored = QResource(QStringLiteral(":/header-only.argb")).uncompressedData();
    QCOMPARE(StoredPicture::Size(stored), QSize(48, 48));
    QVERIFY(StoredPicture::Image(stored).isNull());
    QVERIFY(cut.pixmap(QSize(48, 48)).isNull());
    QCOMPARE(cut.actualSize(QSize(48, 48)), QSize(48, 48));
    QCOMPARE(cut.actualSize(QSize(24, 32)), QSize(24, 24));
    QCOMPARE(cut.availableSizes(), QList<QSize>{QSize(48, 48)});
}

void TestPictures::iconHoldsTheTwelveImages()
{
    QFile file(ResourceDir + QStringLiteral("/kavlin.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    QVERIFY(ico.size() > 6);
    QCOMPARE(Le16(ico, 0), 0);
    QCOMPARE(Le16(ico, 2), 1);
    QCOMPARE(Le16(ico, 4), 12);

    QSet<std::pair<int, int>> seen;
    for (int k = 0; k < 12; ++k) {
        const int entry = 6 + 16 * k;
        const int size = quint8(ico[entry]);
        const int bits = Le16(ico, entry + 6);
        const quint32 length = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
        QVERIFY(offset + length <= quint32(ico.size()));
        // The image's own header agrees with the directory.
        QCOMPARE(Le32(ico, offset + 4), quint32(size));
        QCOMPARE(Le32(ico, offset + 8), quint32(2 * size));
        QCOMPARE(Le16(ico, offset + 14), bits);
        seen.insert({size, bits});
    }
    QSet<std::pair<int, int>> expected;
    for (int size : {48, 32, 24, 16})
        for (int bits : {4, 8, 32})
            expected.insert({size, bits});
    QCOMPARE(seen, expected);

    // Every image decodes to the badge: transparent corners, opaque centre,
    // and no more colours than its depth allows. The 32-bit images are the
    // SVG itself.
    QBuffer buffer;
    buffer.setData(ico);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), 12);
    for (int k = 0; k < 12; ++k) {
        QVERIFY(reader.jumpToImage(k));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        const int size = quint8(ico[6 + 16 * k]);
        const int bits = Le16(ico, 6 + 16 * k + 6);
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QSet<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAlpha(image.pixel(x, y)))
                    colours.insert(image.pixel(x, y) | 0xFF000000u);
        if (bits == 4)
            QCOMPARE_LE(colours.size(), 16);
        else if (bits == 8)
            QCOMPARE_LE(colours.size(), 256);
        else
            QCOMPARE_LE(MaxChannelDifference(image, RenderSvg(SvgFile(QStringLiteral("kavlin")), QSize(size, size))),
                        1);
        if (bits < 32)
            QVERIFY(colours.size() >= 3); // the blue badge, its white rim and mark
    }
}

// resources/kavlin.ico is made from kavlin.svg by the update_icon target;
// a changed SVG without a new icon fails here. Its true-colour images are
// compared with the SVG drawn now, to the unit of rounding that rendering
// on another processor may differ by; the paletted ones are made from them.
void TestPictures::committedIconIsCurrent()
{
    QFile file(ResourceDir + QStringLiteral("/kavlin.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    QBuffer buffer;
    buffer.setData(ico);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), int(IconImages().size()));
    for (int k = 0; k < reader.imageCount(); ++k) {
        QVERIFY(reader.jumpToImage(k));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (Le16(ico, 6 + 16 * k + 6) != 32)
            continue;
        QVERIFY2(MaxChannelDifference(image, RenderSvg(SvgFile(QStringLiteral("kavlin")), image.size())) <= 1,
                 "resources/kavlin.ico is not what kavlin.svg gives: cmake --build build --target update_icon");
    }
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"

// Renders the SVG pictures for a build without QtSvg.
//   kavlin_pictures argb PICTURE.svg OUTDIR  PICTURE.argb, PICTURE@2x.argb, PICTURE@3x.argb
//                                            (StoredPicture.h)
//   kavlin_pictures ico PICTURE.svg OUT.ico  the twelve-image Windows icon
//   kavlin_pictures icon PICTURE.svg EDGE OUT.png  a square of EDGE pixels
//                                            (the web page's icons)
#include "StoredPicture.h"
#include "SvgPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int edge = args.size() == 5 && args[1] == u"icon" ? args[3].toInt() : 0;
    if (!(args.size() == 4 && (args[1] == u"argb" || args[1] == u"ico")) && edge <= 0) {
        std::fprintf(stderr, "usage: kavlin_pictures argb|ico PICTURE.svg OUT | icon PICTURE.svg EDGE OUT.png\n");
        return 2;
    }
    const QString svg = args[2];
    if (!QSvgRenderer(svg).isValid()) {
        std::fprintf(stderr, "kavlin_pictures: cannot read %s\n", qPrintable(svg));
        return 1;
    }
    if (edge > 0) {
        // Quality 0 is zlib's strongest level: the page's visitors download them.
        if (!RenderSvg(svg, QSize(edge, edge)).save(args[4], "PNG", 0)) {
            std::fprintf(stderr, "kavlin_pictures: cannot write %s\n", qPrintable(args[4]));
            return 1;
        }
        return 0;
    }
    if (args[1] == u"ico") {
        QSaveFile file(args[3]);
        if (!file.open(QIODevice::WriteOnly) || file.write(IconFile(svg)) < 0 || !file.commit()) {
            std::fprintf(stderr, "kavlin_pictures: cannot write %s\n", qPrintable(args[3]));
            return 1;
        }
        return 0;
    }
    const QSize natural = QSvgRenderer(svg).defaultSize();
    const QString base = QFileInfo(svg).completeBaseName();
    QDir().mkpath(args[3]);
    for (int density : PictureDensities) {
        const QString out = QDir(args[3]).filePath(StoredPicture::FileName(base, density));
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write(StoredPicture::Store(RenderSvg(svg, natural * density))) < 0
            || !file.commit()) {
            std::fprintf(stderr, "kavlin_pictures: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}

// skingen <output folder>: paints every row of the skin table and writes the PNGs below the folder
// together with "skins.qrc", which names each of them ":/res/transp/<path>". scripts/skins runs it
// into resources/skins/, where the images are checked in.

#include "gui/skins/SkinPainter.h"
#include "gui/skins/SkinTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));

    QFile qrc(out.filePath(QStringLiteral("skins.qrc")));
    if (!out.mkpath(QStringLiteral(".")) || !qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "skingen: cannot write into %s\n", argv[1]);
        return 1;
    }
    QTextStream list(&qrc);
    list << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/res/transp\">\n";
    for (const SkinRow& row : skinTable()) {
        const QString path = QString::fromLatin1(row.path);
        const QString file = out.filePath(path);
        if (!QDir().mkpath(QFileInfo(file).path()) || !paintSkin(row).save(file, "PNG")) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
            return 1;
        }
        list << "  <file>" << path << "</file>\n";
    }
    list << "</qresource>\n</RCC>\n";
    return 0;
}

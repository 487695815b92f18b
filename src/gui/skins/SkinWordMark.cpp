/*
 * Turns a word into vector outlines: wordMarkPath gets the family name from wordMarkFamily, which
 * registers the compiled-in font on its first call, then lays the text out with fixed font
 * settings.
 */
#include "gui/skins/SkinWordMark.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QtGlobal>

// Outside any namespace, as the resource's initialiser must be.
static int addWordMarkFont() {
    Q_INIT_RESOURCE(skin_fonts);
    return QFontDatabase::addApplicationFont(QStringLiteral(":/skins/LiberationSans-Bold.ttf"));
}

namespace {

// The family the compiled-in face registered under, loaded once per process.
QString wordMarkFamily() {
    // A failed load is kept too, so the warning comes once and later calls get the empty name.
    static const QString family = [] {
        const int id = addWordMarkFont();
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("skins: the word mark's face :/skins/LiberationSans-Bold.ttf cannot be loaded");
            return QString();
        }
        return families.first();
    }();
    return family;
}

} // namespace

QPainterPath wordMarkPath(const QString& word, int pixelSize, qreal letterSpacing) {
    const QString family = wordMarkFamily();
    // A QFont with an empty family would fall back to some installed font, and the outlines would
    // then differ between machines.
    if (family.isEmpty())
        return {};
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, word);
    return path;
}

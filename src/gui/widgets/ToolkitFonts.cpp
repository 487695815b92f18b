#include "gui/widgets/ToolkitFonts.h"

#include "Control/DebugLog.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

static void initToolkitResources() {
    // The resources live in this static library; nothing else would pull them into the program.
    Q_INIT_RESOURCE(skins);
    Q_INIT_RESOURCE(toolkit_fonts);
    Q_INIT_RESOURCE(qss);
}

namespace {

// Adds the font files and makes the family they register stand in for the name the code uses.
int addFamily(const char* nameInCode, const QStringList& files) {
    int firstId = -1;
    QString family;
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id == -1) {
            DebugLog("font %s could not be added", file);
            continue;
        }
        if (firstId == -1) {
            firstId = id;
            family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
    }
    if (!family.isEmpty())
        QFont::insertSubstitution(QString::fromLatin1(nameInCode), family);
    return firstId;
}

} // namespace

int installToolkitFonts() {
    static const int digitalId = [] {
        initToolkitResources();
        addFamily("Arial", {QStringLiteral(":/res/Fonts/LiberationSans-Regular.ttf"),
                            QStringLiteral(":/res/Fonts/LiberationSans-Bold.ttf"),
                            QStringLiteral(":/res/Fonts/LiberationSans-Italic.ttf"),
                            QStringLiteral(":/res/Fonts/LiberationSans-BoldItalic.ttf")});
        return addFamily("DS-Digital", {QStringLiteral(":/res/Fonts/DS-DIGI.TTF"),
                                        QStringLiteral(":/res/Fonts/DSEG7Classic-Bold.ttf")});
    }();
    return digitalId;
}

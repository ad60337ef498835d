/*
 * Registers Qt font substitutions that map each designed face to common installed look-alikes, and
 * provides the window's base font. Each designed face gets an ordered list that ends in the same
 * three CJK faces. BaseFont calls InstallFontFallbacks itself, so it can be used before any other
 * setup.
 */
#include "shell/fonts.h"

#include <QStringList>

namespace kelvane::shell {

void InstallFontFallbacks() {
    // The function-local static runs the lambda once per process, even under concurrent first
    // calls. Calls from PrepareApplication, BuildWindow and BaseFont therefore register the lists
    // only once.
    static const bool installed = [] {
        const QStringList cjk{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback"),
                              QStringLiteral("Noto Sans CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   QStringList{QStringLiteral("Nimbus Sans"),
                                               QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                               QStringLiteral("DejaVu Sans")} +
                                       cjk);
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   QStringList{QStringLiteral("Nimbus Roman"),
                                               QStringLiteral("Liberation Serif"),
                                               QStringLiteral("DejaVu Serif")} +
                                       cjk);
        QFont::insertSubstitutions(
            QStringLiteral("Arial Narrow"),
            QStringList{QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
                        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")} +
                cjk);
        // The face in Button1's row has no Latin look-alike, only the CJK list.
        QFont::insertSubstitutions(QStringLiteral("隶书"), cjk);
        return true;
    }();
    (void)installed;
}

QFont BaseFont() {
    InstallFontFallbacks();
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

} // namespace kelvane::shell

/*
 * Builds the family list used to show a stored Windows font name: the trimmed name itself, then
 * Linux faces of the same kind for known Western names, then a group of Chinese faces. Name
 * matching ignores case and uses fixed lists of Windows names. Song, FangSong and Ming names and
 * Western serif names pick the serif group, and Kai names pick the Kai group. Every other name
 * gets the sans group, and a family already in the list is not added twice.
 */
#include "font_fallback.h"

#include <initializer_list>

namespace tavlo {
namespace {

// Ming (Song) style faces: 宋体 and the other brush-like serif faces.
const QStringList& serifCjk() {
    // Each group ends with faces of another style, so a Chinese face is still found when the
    // preferred ones are not installed.
    static const QStringList families = {QStringLiteral("Noto Serif CJK SC"),
                                         QStringLiteral("Source Han Serif SC"),
                                         QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC"),
                                         QStringLiteral("WenQuanYi Zen Hei")};
    return families;
}
// Gothic (Hei) style faces.
const QStringList& sansCjk() {
    static const QStringList families = {
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Serif CJK SC")};
    return families;
}
const QStringList& kaiCjk() {
    static const QStringList families = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                                         QStringLiteral("Noto Serif CJK SC"),
                                         QStringLiteral("WenQuanYi Zen Hei")};
    return families;
}

// Compares whole names, ignoring case. The names are UTF-8 literals, so the Chinese names compare
// as text.
bool nameIsOneOf(const QString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.compare(QString::fromUtf8(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// True for any character at or above U+0080, such as any Chinese name.
bool hasNonAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return true;
    return false;
}

}  // namespace

QStringList fontFamiliesFor(const QString& windowsName, int charset) {
    const QString name = windowsName.trimmed();
    QStringList out;
    // An empty or blank name adds nothing here, so the list holds only the sans group.
    if (!name.isEmpty()) out << name;
    const QStringList* cjk = &sansCjk();
    // For example, "simsun" matches SimSun and gives "simsun" followed by the five serif faces.
    if (nameIsOneOf(name, {"宋体", "新宋体", "SimSun", "NSimSun", "仿宋", "仿宋_GB2312", "FangSong",
                           "FangSong_GB2312", "华文宋体", "STSong", "华文仿宋", "STFangsong", "MingLiU",
                           "PMingLiU", "细明体", "新细明体"})) {
        cjk = &serifCjk();
    } else if (nameIsOneOf(name, {"楷体", "楷体_GB2312", "KaiTi", "KaiTi_GB2312", "华文楷体", "STKaiti",
                                  "标楷体", "DFKai-SB"})) {
        cjk = &kaiCjk();
    } else if (nameIsOneOf(name, {"Times New Roman", "Georgia", "Garamond", "Book Antiqua"})) {
        out << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif");
        cjk = &serifCjk();
    } else if (nameIsOneOf(name, {"Arial", "Helvetica", "Tahoma", "Verdana", "Microsoft Sans Serif",
                                  "MS Sans Serif", "Segoe UI", "Calibri"})) {
        out << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    } else if (nameIsOneOf(name, {"Courier New", "Courier", "Consolas", "Lucida Console", "Fixedsys"})) {
        out << QStringLiteral("Liberation Mono") << QStringLiteral("DejaVu Sans Mono");
        cjk = &sansCjk();
    } else if (!hasNonAscii(name) && charset != 134 && charset != 136) {
        // An unknown Western font: Qt's own matching first, Chinese after.
        cjk = &sansCjk();
    }
    // For example, Courier New gives Courier New, Liberation Mono, DejaVu Sans Mono, then the five
    // sans faces; a face already present is skipped.
    for (const QString& f : *cjk)
        if (!out.contains(f)) out << f;
    return out;
}

}  // namespace tavlo

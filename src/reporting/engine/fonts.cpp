#include "reporting/engine/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <atomic>

#include "reporting/engine/engine.h"

// The resource of the build's copies (qnl_fonts.qrc); a static library only
// links it in when something names it.
static void initFontResource() { Q_INIT_RESOURCE(qnl_fonts); }

namespace qnl::report {

FontCopies::FontCopies(const std::vector<FontCopy>& copies) {
    std::vector<std::string> missing;
    for (const FontCopy& c : copies) {
        int id = QFile::exists(c.resource) ? QFontDatabase::addApplicationFont(c.resource) : -1;
        QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // A copy under the system's own name could lose to the system font.
        if (families.isEmpty() || families.front().compare(c.systemFamily, Qt::CaseInsensitive) == 0) {
            if (id >= 0) QFontDatabase::removeApplicationFont(id);
            missing.push_back(c.resource.toStdString());
            continue;
        }
        entries_.push_back(Entry{c.systemFamily, families.front(), c.bold, c.italic});
    }
    if (!missing.empty()) {
        note_ = "Unhinted report fonts not available (";
        for (size_t i = 0; i < missing.size(); ++i) note_ += (i ? ", " : "") + missing[i];
        note_ += "); the system fonts are used";
    }
}

QString FontCopies::family(const QString& systemFamily, bool bold, bool italic) const {
    for (const Entry& e : entries_)
        if (e.bold == bold && e.italic == italic && e.systemFamily.compare(systemFamily, Qt::CaseInsensitive) == 0)
            return e.family;
    return systemFamily;
}

namespace {
const FontCopies& builtInCopies() {
    static const FontCopies copies = [] {
        ensureGuiApplication();
        initFontResource();
        // The faces the templates use; other styles keep the system's faces
        // rather than ones that Qt would make up from these.
        return FontCopies({{":/qnl/fonts/DejaVuSans.ttf", "DejaVu Sans", false, false},
                           {":/qnl/fonts/DejaVuSans-Bold.ttf", "DejaVu Sans", true, false},
                           {":/qnl/fonts/DejaVuSans-Oblique.ttf", "DejaVu Sans", false, true},
                           {":/qnl/fonts/DejaVuSansMono.ttf", "DejaVu Sans Mono", false, false}});
    }();
    return copies;
}
} // namespace

static const QString kSans = QStringLiteral("DejaVu Sans");

QStringList drawingFamilies(const FontSpec& f) {
    QString system = QString::fromStdString(f.monospace ? std::string("DejaVu Sans Mono") : f.family);
    QString family = builtInCopies().family(system, f.bold, f.italic);
    // Then the system faces, DejaVu Sans last (the mono face lacks some Latin
    // letters): left to fontconfig, missing characters would take whichever
    // installed font it ranks first, and with it other widths.
    QStringList families;
    if (family != system) families << family;
    families << system;
    if (system.compare(kSans, Qt::CaseInsensitive) != 0) families << kSans;
    return families;
}

std::string takeFontNote() {
    static std::atomic<bool> taken{false};
    const std::string& note = builtInCopies().note();
    if (note.empty() || taken.exchange(true)) return {};
    return note;
}

} // namespace qnl::report

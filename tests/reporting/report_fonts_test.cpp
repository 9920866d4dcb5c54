// The report engine draws the templates' DejaVu faces with the unhinted copies
// built into the program, and a PDF still embeds them under DejaVu's names.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string_view>

#include "reporting/engine/engine.h"
#include "reporting/engine/fonts.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

using namespace report;
namespace fs = std::filesystem;

struct Face {
    const char* font;         // the template's font object
    const char* system;       // the system family of the face
    const char* postscript;   // the name the PDF gives it
    bool copy;                // drawn with a built-in copy
};
const Face kFaces[] = {
    {R"({"size": 9})", "DejaVu Sans", "DejaVuSans", true},
    {R"({"size": 9, "bold": true})", "DejaVu Sans", "DejaVuSans-Bold", true},
    {R"({"size": 9, "italic": true})", "DejaVu Sans", "DejaVuSans-Oblique", true},
    {R"({"size": 8, "monospace": true})", "DejaVu Sans Mono", "DejaVuSansMono", true},
    // No copy of these: the system's own faces rather than made-up ones.
    {R"({"size": 9, "bold": true, "italic": true})", "DejaVu Sans", "DejaVuSans-BoldOblique", false},
    {R"({"size": 8, "monospace": true, "bold": true})", "DejaVu Sans Mono", "DejaVuSansMono-Bold", false},
};

PageList layoutFaces(const std::string& text = "Quick brown fox 0123") {
    std::string elements;
    double y = 0;
    for (const Face& f : kFaces) {
        if (!elements.empty()) elements += ",";
        elements += R"({"type": "label", "y": )" + std::to_string(y) + R"(, "w": 150, "h": 5, "text": ")" + text + R"(", "font": )" +
                    f.font + "}";
        y += 6;
    }
    TemplatePtr t = loadTemplate(R"({"format": "qnl-report", "version": 1, "title": {"height": 40, "elements": [)" +
                                     elements + "]}}",
                                 reportFunctions());
    ReportEngine e(t);
    PageList pl = e.layout();
    EXPECT_TRUE(e.warnings().empty()) << e.warnings().front();
    return pl;
}

// The families of the faces Qt draws `text` with, in order.
std::vector<std::string> drawnWith(const QFont& xFont, const char* xText) {
    QTextLayout layout(QString::fromUtf8(xText), xFont);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::string> out;
    for (const QGlyphRun& run : layout.glyphRuns()) out.push_back(run.rawFont().familyName().toStdString());
    return out;
}

TEST(ReportFonts, TemplateFacesUseTheUnhintedCopiesAndKeepTheirNamesInThePdf) {
    PageList pl = layoutFaces();
    ASSERT_EQ(pl.fonts.size(), std::size(kFaces));
    for (size_t i = 0; i < pl.fonts.size(); ++i) {
        const QFont& f = pl.fonts[i];
        SCOPED_TRACE(kFaces[i].postscript);
        EXPECT_EQ(f.family() != kFaces[i].system, kFaces[i].copy) << f.family().toStdString();
        // Qt found the family asked for, not a stand-in.
        EXPECT_EQ(QFontInfo(f).family(), f.family());
        QRawFont raw = QRawFont::fromFont(f);
        ASSERT_TRUE(raw.isValid());
        if (!kFaces[i].copy) continue;
        for (const char* table : {"fpgm", "cvt ", "hdmx"}) EXPECT_TRUE(raw.fontTable(table).isEmpty()) << table;
        QByteArray maxp = raw.fontTable("maxp");
        ASSERT_GE(maxp.size(), 28);
        EXPECT_EQ(qFromBigEndian<quint16>(maxp.constData() + 26), 0) << "largest glyph program";
        // FreeType autohints a TrueType font without any bytecode, so a copy
        // keeps a control program.
        EXPECT_FALSE(raw.fontTable("prep").isEmpty());
    }

    std::string folder = test::makeTempFolder("qnl-report-fonts");
    std::string pdf = folder + "/faces.pdf", error;
    ASSERT_TRUE(pl.writePdf(pdf, error)) << error;
    std::string fonts = test::run("pdffonts '" + pdf + "'");
    std::set<std::string> embedded;
    std::istringstream lines(fonts);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        std::vector<std::string> tok;
        std::istringstream w(line);
        for (std::string t; w >> t;) tok.push_back(t);
        if (n >= 2 && tok.size() >= 5 && tok[tok.size() - 5] == "yes") embedded.insert(tok[0]);
    }
    for (const Face& f : kFaces) EXPECT_TRUE(embedded.count(f.postscript)) << f.postscript << " embedded\n" << fonts;
    std::string text = test::run("pdftotext '" + pdf + "' -");
    size_t n = 0;
    for (size_t at = text.find("Quick brown fox 0123"); at != std::string::npos; at = text.find("Quick brown fox 0123", at + 1)) ++n;
    EXPECT_EQ(n, std::size(kFaces)) << text;
    fs::remove_all(folder);
}

// The copies keep only the characters of Western text, so that Qt's text map
// of each embedded font is quick to make; Qt draws any other with the system face.
TEST(ReportFonts, TheCopiesHoldWesternTextAndLeaveOtherScriptsToTheSystemFaces) {
    PageList pl = layoutFaces();
    // Latin-1, Latin Extended-A and the rest of the Windows Western set.
    std::vector<char32_t> western;
    for (char32_t c = 0x20; c < 0x7F; ++c) western.push_back(c);
    for (char32_t c = 0xA0; c < 0x180; ++c) western.push_back(c);
    for (char32_t c : std::u32string_view(U"ƒˆ˜–—‘’‚“”„†‡•…‰‹›€™№−")) western.push_back(c);
    for (size_t i = 0; i < std::size(kFaces); ++i) {
        if (!kFaces[i].copy) continue;
        SCOPED_TRACE(kFaces[i].postscript);
        QRawFont copy = QRawFont::fromFont(pl.fonts[i]);
        QFont systemFont = pl.fonts[i];
        systemFont.setFamily(kFaces[i].system);
        QRawFont system = QRawFont::fromFont(systemFont);
        ASSERT_EQ(system.familyName(), kFaces[i].system);
        for (char32_t c : western)
            EXPECT_EQ(copy.supportsCharacter(uint(c)), system.supportsCharacter(uint(c))) << std::hex << uint(c);
        for (char32_t c : std::u32string_view(U"ΩЖ")) {
            EXPECT_TRUE(system.supportsCharacter(uint(c))) << std::hex << uint(c);
            EXPECT_FALSE(copy.supportsCharacter(uint(c))) << std::hex << uint(c);
        }
    }

    const std::string words[] = {"Größe", "€12,50", "Καλημέρα", "Здравствуйте", "Tiếng", "Việt", "Șeful", "Ŋŋ"};
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    pl = layoutFaces(text);
    // A monospaced face's stand-in is monospaced too: columns stay aligned.
    const Face* mono = std::find_if(std::begin(kFaces), std::end(kFaces),
                                    [](const Face& f) { return f.copy && std::string(f.system) == "DejaVu Sans Mono"; });
    ASSERT_NE(mono, std::end(kFaces));
    QFontMetricsF fm(pl.fonts[mono - kFaces]);
    EXPECT_DOUBLE_EQ(fm.horizontalAdvance(QString::fromUtf8("ЖΩ")), fm.horizontalAdvance("AB"));
    // Whatever else the machine has installed, a copy's missing characters are
    // drawn with the system face it stands in for.
    // The mono face has no "ế": DejaVu Sans draws it, as it draws the letters
    // that no face of the template's has.
    for (size_t i = 0; i < std::size(kFaces); ++i) {
        SCOPED_TRACE(kFaces[i].postscript);
        if (kFaces[i].copy) {
            EXPECT_EQ(drawnWith(pl.fonts[i], "ЖΩ"), (std::vector<std::string>{kFaces[i].system}));
        }
        EXPECT_EQ(drawnWith(pl.fonts[i], "ế"), (std::vector<std::string>{"DejaVu Sans"}));
    }

    std::string folder = test::makeTempFolder("qnl-report-fonts");
    std::string pdf = folder + "/scripts.pdf", error;
    ASSERT_TRUE(pl.writePdf(pdf, error)) << error;
    // Only DejaVu faces are embedded, whatever else is installed.
    std::istringstream faces(test::run("pdffonts '" + pdf + "'"));
    std::string face;
    for (int n = 0; std::getline(faces, face); ++n)
        if (n >= 2) {
            EXPECT_NE(face.find("DejaVuSans"), std::string::npos) << face;
        }
    std::string printed = test::run("pdftotext '" + pdf + "' -");
    for (const std::string& w : words) {
        size_t n = 0;
        for (size_t at = printed.find(w); at != std::string::npos; at = printed.find(w, at + 1)) ++n;
        EXPECT_EQ(n, std::size(kFaces)) << w << "\n" << printed;
    }
    fs::remove_all(folder);
}

TEST(ReportFonts, ACopyThatCannotBeUsedLeavesTheSystemFamily) {
    ensureGuiApplication();
    FontCopies copies({{":/no/such/font.ttf", "DejaVu Sans", false, false},
                       // Under the system's own name fontconfig could hand out either.
                       {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans", true, false},
                       {":/qnl/fonts/DejaVuSansMono.ttf", "DejaVu Sans Mono", false, false}});
    EXPECT_EQ(copies.family("DejaVu Sans", false, false), "DejaVu Sans");
    EXPECT_EQ(copies.family("DejaVu Sans", true, false), "DejaVu Sans");
    EXPECT_NE(copies.family("dejavu sans mono", false, false), "DejaVu Sans Mono");
    EXPECT_EQ(copies.family("DejaVu Sans Mono", false, true), "DejaVu Sans Mono");
    EXPECT_NE(copies.note().find(":/no/such/font.ttf"), std::string::npos) << copies.note();
    EXPECT_NE(copies.note().find("DejaVuSans-Bold.ttf"), std::string::npos) << copies.note();
    EXPECT_EQ(copies.note().find("Mono"), std::string::npos) << copies.note();
}

} // namespace
} // namespace qnl

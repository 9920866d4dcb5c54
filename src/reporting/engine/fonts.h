#pragma once
// The families the report engine draws with. The program carries unhinted
// copies of the DejaVu faces that the templates use (cmake/dehint_fonts.py):
// embedding a hinted font in a PDF runs its bytecode for every glyph. The
// copies hold Western characters only; Qt draws others, and a style that has
// no copy, with the system family.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "reporting/engine/template.h"

namespace qnl::report {

struct FontCopy {
    QString resource;      // the font file
    QString systemFamily;  // the family it stands in for
    bool bold = false;
    bool italic = false;
};

class FontCopies {
public:
    // Registers each copy with Qt; one that cannot be read or registered is left out.
    explicit FontCopies(const std::vector<FontCopy>& copies);

    // The family to ask Qt for: the copy's when it has this style, else `systemFamily`.
    QString family(const QString& systemFamily, bool bold, bool italic) const;
    // Which copies are left out and why; blank when all are in use.
    const std::string& note() const { return note_; }

private:
    struct Entry {
        QString systemFamily, family;
        bool bold, italic;
    };
    std::vector<Entry> entries_;
    std::string note_;
};

// The families for a template's font, in the order Qt is to try them: the
// copy built into the program, if any, then the system face (copies are
// registered on first use; needs the Qt application).
QStringList drawingFamilies(const FontSpec& f);
// The built-in copies' note, handed out once per program run, else blank.
std::string takeFontNote();

} // namespace qnl::report

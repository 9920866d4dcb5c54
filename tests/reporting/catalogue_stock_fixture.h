#pragma once
// A small company for the stock reports of the catalogue: two branches, their
// goods-received documents, transfers, adjustments, point-of-sale lines and
// dispatched invoices; and the way a test runs a member through its entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/text.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "reporting/reptemplates.h"
#include "catalogue_env.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl::test {

using Fields = std::map<int, std::string>;
using Row = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::pair<std::string, std::string>>;

class StockReports : public CatalogueEnv {
protected:
    void SetUp() override {
        CatalogueEnv::SetUp();
        gCrdBranch = gStkBranch = gDebBranch = "001";
        ASSERT_TRUE(rep_LoadTemplates(cData.QuenlarCommon, rep_TemplateFolder(), "QUENLAR")) << gErrorMsg;
        seed();
    }
    void TearDown() override {
        CatalogueEnv::TearDown();
        gCrdBranch.clear();
        gStkBranch.clear();
        gDebBranch.clear();
    }

    void insert(const std::string& table, const Row& row) {
        std::string names, values;
        for (const auto& [n, v] : row) {
            names += (names.empty() ? "[" : ", [") + n + "]";
            values += (values.empty() ? "" : ", ") + sqlQuoted(v);
        }
        gData.Quenlar.execute("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
    }

    // Fills the member's criteria from schedule fields as the step does (the
    // date fields already resolved) and calls its routine.
    bool runEntry(const std::string& code, const Fields& fields) {
        const CatalogueEntry* e = rep_CatalogueEntry(code);
        EXPECT_NE(e, nullptr) << code;
        if (!e) return false;
        rep_ResetCriteria();
        for (const auto& c : e->criteria) {
            auto it = fields.find(c.field);
            if (c.text) *c.text = it == fields.end() ? std::string() : it->second;
        }
        *e->repName = code;
        return e->process();
    }

    // What the viewer read for a direct member.
    Dataset selected() { return gData.Quenlar.query(gCdsSQL[0]); }
    static std::vector<std::string> column(Dataset& d, const std::string& name) {
        std::vector<std::string> out;
        for (d.first(); !d.eof(); d.next()) out.push_back(d.fieldByName(name).asString());
        return out;
    }
    static Lines lines() {
        Lines out;
        for (const auto& c : gReportCriteria) out.emplace_back(c->Criterion, c->Value);
        return out;
    }
    std::string pdfText() { return run("pdftotext -layout '" + sr_PDFLocation + "' -"); }

    void seed();

};

// A line of the PDF text that holds every token, in order.
inline bool hasLine(const std::string& text, const std::vector<std::string>& tokens) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        size_t at = 0;
        bool all = true;
        for (const auto& t : tokens) {
            at = line.find(t, at);
            if (at == std::string::npos) { all = false; break; }
            at += t.size();
        }
        if (all) return true;
        start = end + 1;
    }
    return false;
}

inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

} // namespace qnl::test

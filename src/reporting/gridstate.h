#pragma once
// What a data grid keeps of itself between sessions, as documented JSON text:
//
// Layout (SYSSaveGrids.GridSettings), columns in their shown order:
//   {"format": "qnl-grid-layout", "version": 1, "section": "Grid",
//    "columns": [{"field": "Code", "visible": true, "width": 90}, ...],
//    "sortField": "Code", "sortDescending": false, "groupBy": ""}
//
// Filter (SysGridFilter.FilterText), every condition must hold:
//   {"format": "qnl-grid-filter", "version": 1,
//    "conditions": [{"field": "Amount", "op": ">=", "value": "100"}, ...]}
//   op: "=", "<>", "<", "<=", ">", ">=", "contains", "starts with",
//       "is blank", "is not blank". Texts compare case-blind; two numbers
//   compare as numbers.
//
// Text that is not in these formats is refused with a reason, never guessed at.
#include <string>
#include <vector>

#include "platform/db/dataset.h"

namespace qnl {

struct GridColumnState {
    std::string field;
    bool visible = true;
    int width = 0;   // 0: the grid's own width
};

struct GridLayout {
    std::vector<GridColumnState> columns;
    std::string sortField;
    bool sortDescending = false;
    std::string groupBy;
};

std::string grid_LayoutToText(const GridLayout& xLayout);
// False with the reason in `error` for a text that is not a layout.
bool grid_LayoutFromText(const std::string& xText, GridLayout& xLayout, std::string& error);

struct GridCondition {
    std::string field;
    std::string op = "=";
    std::string value;
};

struct GridFilter {
    std::vector<GridCondition> conditions;
    bool empty() const { return conditions.empty(); }
};

// The operators a condition may use, in the order the filter editor offers them.
const std::vector<std::string>& grid_FilterOperators();

std::string grid_FilterToText(const GridFilter& xFilter);
bool grid_FilterFromText(const std::string& xText, GridFilter& xFilter, std::string& error);

// True when the value of a cell meets the condition.
bool grid_ConditionHolds(const GridCondition& xCondition, const std::string& xValue);
// The rows of a data set that meet every condition (a condition on a field
// the set lacks holds for no row).
Dataset grid_FilterDataset(const Dataset& xData, const GridFilter& xFilter);

} // namespace qnl

#pragma once
// The 严密平差 and 粗差检查 blocks of one traverse of a job, in the words and
// columns of the connecting traverse's sheet (sheet_rows.h), with what each
// form's redundancy lets them say.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "book/job.h"
#include "book/sheet_table.h"
#include "sheet/sheet_rows.h"

namespace traverse {

// The blocks (traverse.checks, book/job_checks.h) in the job's document:
// the heading with the form's redundancy, point k's row without the angle
// columns where the form has no angle, the 粗差检查 lines in the form's words.
std::string FormRigorousHeading(const JobTraverse& traverse);
void FillFormRigorousRow(const JobTraverse& traverse, std::size_t k, RigorousRow& row);
std::vector<SheetLine> FormBlunderLines(const JobTraverse& traverse);

// The JSON sheet's summary.rigorous and summary.blunders (null where there
// is no block), and point k's least-squares values under the CSV/JSON keys.
nlohmann::json FormRigorousJson(const JobTraverse& traverse);
nlohmann::json FormBlundersJson(const JobTraverse& traverse);
void AddFormPointJson(const JobTraverse& traverse, std::size_t k, nlohmann::json& point);

}  // namespace traverse

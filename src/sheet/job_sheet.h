#pragma once
// A job's sheets: its document (sheet/job_document.h) as aligned text and as
// one HTML page; CSV (the 成果表) and JSON (one schema: a `traverses` list
// and `control_points`). Also the job's DXF drawing.

#include <optional>
#include <ostream>

#include "book/job.h"
#include "book/sheet_table.h"
#include "sheet/dxf_sketch.h"

namespace traverse {

// The verdict's settings: the grade's limits (n the angles the form checks),
// the map scale also for the 图根支导线 rule of open traverses.
using JobTextOptions = JudgeOptions;
void WriteJobText(const Job& job, std::ostream& out, const JobTextOptions& options = {});
void WriteJobHtml(const Job& job, std::ostream& out, const JobTextOptions& options = {});
void WriteJobCsv(const Job& job, std::ostream& out);
void WriteJobJson(const Job& job, std::ostream& out, const JobTextOptions& options = {});

DxfSketch JobSketch(const Job& job);

}  // namespace traverse

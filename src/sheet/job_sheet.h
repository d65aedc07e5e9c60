#pragma once
// A job's sheets: per traverse its 计算表 (title by form, header to sign,
// 辅助计算 with what the form can and cannot check), then the 控制点成果表;
// as aligned text, CSV (the 成果表) and JSON (one schema: a `traverses` list
// and `control_points`). Also the job's CASS rows and DXF drawing.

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
// One page: each traverse's sheet as the text lays it out (a failed one
// stamped), the sketch inline, the 控制点成果表 as a table.
void WriteJobHtml(const Job& job, std::ostream& out, const JobTextOptions& options = {});
void WriteJobCsv(const Job& job, std::ostream& out);
void WriteJobJson(const Job& job, std::ostream& out, const JobTextOptions& options = {});

DxfSketch JobSketch(const Job& job);

}  // namespace traverse

#pragma once
// A job as one sheet document, which every device renders as it renders one
// traverse's sheet: per traverse in the book's order its 计算表 (title by
// form and name, stamp when it fails, the header to sign, the table, 辅助计算
// with the verdict, 说明), then the 控制点成果表, then the sketch of all.
// Each traverse is one section (one worksheet), the 成果表 another.

#include <string>
#include <vector>

#include "book/job.h"
#include "sheet/sheet_document.h"

namespace traverse {

// The document keeps its rows and sketch: the job need not outlive it.
SheetDocument BuildJobDocument(const Job& job, const JudgeOptions& options);

// The header to sign, two lines: 工程名称, 日期, 仪器, then the four who sign;
// a blank line to sign where the book gives none.
std::vector<std::string> JobHeaderLines(const Job& job);

// Worksheet names: each traverse's title as a workbook may hold it (at most
// 31 characters, none of []:*?/\, no two alike), then 控制点成果表.
std::vector<std::string> JobSheetNames(const Job& job);

extern const char* const kJobTitle;  // 控制测量计算表

}  // namespace traverse

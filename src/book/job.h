#pragma once
// A job's computation: each traverse of the field book in order, its ends
// found among the known points (or the points an earlier traverse computed),
// Ta and Tb by 坐标反算, then the 控制点成果表 over all of them.

#include <optional>
#include <string>
#include <vector>

#include "book/control_table.h"
#include "book/field_book.h"
#include "book/grades.h"
#include "book/height_table.h"
#include "book/sheet_table.h"
#include "survey/known_points.h"
#include "survey/traverse_forms.h"

namespace traverse {

// One 坐标反算 shown in 辅助计算 (A→A′, B→B′, the unoriented chord A→B).
struct JobInverse {
  std::string from, to;
  InverseResult result;
};

struct JobTraverse {
  TraverseForm form = TraverseForm::kConnecting;
  std::string title;                // the book's, or "导线 k"
  std::vector<std::string> names;   // points 0..N
  // The orientation points, named on the first and last azimuth rows; "" if
  // the book typed Ta or Tb or the form has none.
  std::string backsight, foresight;
  std::vector<std::string> remarks;
  // The book records right angles: the sheet shows them, and says interior
  // or exterior of them, as observed; the computation takes the left ones.
  bool right_angles = false;
  std::vector<std::string> angle_typed;  // the packed left angle as read; "" where none
  FormObservations observations;
  FormResult result;
  std::vector<JobInverse> inverses;
  // Where A or B came from an earlier traverse rather than the known points.
  std::vector<std::string> notes;
  // Plainly mistyped values with their place (as today's books get them);
  // nothing was changed for them.
  std::vector<std::string> warnings;
  // The 高程计算表 when the book's height rows lie on its sides and its first
  // point's height is known (or an earlier traverse computed it): closed on
  // B's height where B has one (a loop on A's), else carried from A.
  std::optional<HeightTable> heights;
  std::string heights_failure;  // why a traverse with height rows has none
  // The 严密平差 and 粗差检查 blocks (book/job_checks.h) in the connecting
  // traverse's table, which the sheet's block writers read: the points'
  // names and values, the closures, the verdict, `rigorous` (支导线: none,
  // and rigorous_failure says why) and `blunders`. Empty until CheckJob.
  SheetTable checks;
};

struct Job {
  std::vector<FieldBookHeader> header;
  KnownPointTable known;
  std::vector<JobTraverse> traverses;
  std::vector<ControlPointRow> control;  // the 控制点成果表
  // Height rows on no traverse's side, by row; they were not used.
  std::vector<std::string> warnings;
};

// A form judged by GB 50026: n counts the angles the form checks, [S]/N and
// the length as for any traverse. A form without an angle condition passes
// fβ unchecked; 支导线 has no closure at all, only the 图根支导线 rule.
struct FormJudgement {
  std::optional<SheetVerdict> verdict;    // a grade and a form with a closure
  std::optional<OpenTraverseCheck> open;  // 支导线 with a map scale
  bool angle_checked = false;             // verdict->fb_ok was judged
  bool Judged() const { return verdict || open; }
  bool ok() const {
    if (verdict) return verdict->ok();
    if (open) return open->sides_ok && open->length_ok;
    return true;
  }
};
struct JudgeOptions {
  std::optional<Grade> grade;
  std::optional<double> map_scale;
  std::optional<double> alpha;
  bool concealed = false;
};
FormJudgement JudgeForm(const FormResult& result, const JudgeOptions& options);

// Throws FieldBookError at the row that names a point neither known nor
// computed before, or an end at a place without direction; RunFailure (the
// window's words) where a traverse cannot be computed.
// The heights' settings are the book's, or `heights` (the command line's
// over the book's).
Job ComputeJob(const FieldBook& book);
Job ComputeJob(const FieldBook& book, const HeightSettings& heights);

}  // namespace traverse

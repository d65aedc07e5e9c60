#include "book/job_checks.h"

#include <cstddef>
#include <utility>

namespace traverse {
namespace {

JudgeOptions JudgeOptionsOf(const SheetOptions& options) {
  return {options.grade, options.map_scale, options.alpha, options.concealed};
}

}  // namespace

void CheckJob(Job& job, const SheetOptions& options) {
  for (JobTraverse& t : job.traverses) {
    if (options.rigorous || t.form == TraverseForm::kOpen) {
      RigorousOutcome outcome =
          AdjustForm(t.observations, t.result, SigmaAngleSec(options), SigmaDistance(options));
      t.rigorous = std::move(outcome.block);
      t.rigorous_failure = std::move(outcome.failure);
    }
    if (t.form == TraverseForm::kOpen) continue;
    std::vector<SheetPoint> points;
    SheetSummary summary;
    FormPointsOf(t.observations, t.result, points, summary);
    const FormJudgement judged = JudgeForm(t.result, JudgeOptionsOf(options));
    t.blunders = CheckFormBlunders(t.observations, t.result, points, summary,
                                   judged.verdict ? &*judged.verdict : nullptr, judged.angle_checked,
                                   t.rigorous ? &*t.rigorous : nullptr, options);
  }
}

SheetTable FormTableOf(const JobTraverse& t, const JudgeOptions& options) {
  SheetTable table;
  FormPointsOf(t.observations, t.result, table.points, table.summary);
  for (std::size_t k = 0; k < table.points.size() && k < t.names.size(); ++k) table.points[k].name = t.names[k];
  const FormJudgement judged = JudgeForm(t.result, options);
  table.verdict = judged.verdict;
  table.rigorous = t.rigorous;
  table.rigorous_failure = t.rigorous_failure;
  table.blunders = t.blunders;
  return table;
}

}  // namespace traverse

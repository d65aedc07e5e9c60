#include "book/job_checks.h"

#include <cstddef>
#include <utility>

#include "book/blunder_check.h"
#include "book/rigorous_block.h"

namespace traverse {

void CheckJob(Job& job, const SheetOptions& options) {
  const JudgeOptions judge{options.grade, options.map_scale, options.alpha, options.concealed};
  for (JobTraverse& t : job.traverses) {
    SheetTable& c = t.checks;
    c = SheetTable();
    FormPointsOf(t.observations, t.result, c.points, c.summary);
    for (std::size_t k = 0; k < c.points.size() && k < t.names.size(); ++k) c.points[k].name = t.names[k];
    const FormJudgement judged = JudgeForm(t.result, judge);
    c.verdict = judged.verdict;
    if (options.rigorous || t.form == TraverseForm::kOpen) {
      RigorousOutcome outcome =
          AdjustForm(t.observations, t.result, SigmaAngleSec(options), SigmaDistance(options));
      c.rigorous = std::move(outcome.block);
      c.rigorous_failure = std::move(outcome.failure);
    }
    if (t.form == TraverseForm::kOpen) continue;
    c.blunders = CheckFormBlunders(t.observations, t.result, c.points, c.summary,
                                   c.verdict ? &*c.verdict : nullptr, judged.angle_checked,
                                   c.rigorous ? &*c.rigorous : nullptr, options);
  }
}

}  // namespace traverse

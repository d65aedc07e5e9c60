#include "book/messages.h"

#include "base/run_failure.h"  // QuoteTyped

namespace traverse {
namespace {

std::string Num(std::size_t k) { return std::to_string(k); }

std::string QuantityName(Quantity quantity, const ProblemPlace& at) {
  switch (quantity) {
    case Quantity::kNone: return "数值";
    case Quantity::kStartX: return "起始点 A 的纵坐标";
    case Quantity::kStartY: return "起始点 A 的横坐标";
    case Quantity::kEndX: return "闭合点 B 的纵坐标";
    case Quantity::kEndY: return "闭合点 B 的横坐标";
    case Quantity::kStartAzimuth: return "起始点 A 的外方位角";
    case Quantity::kEndAzimuth: return "闭合点 B 的外方位角";
    case Quantity::kAngle: return "第 " + Num(at.station) + " 个转角";
    case Quantity::kSide: return "第 " + Num(at.side) + " 条边长";
    case Quantity::kApproximateX: return "第 " + Num(at.station) + " 点的近似平差纵坐标";
    case Quantity::kApproximateY: return "第 " + Num(at.station) + " 点的近似平差横坐标";
    case Quantity::kSigmaAngle: return "测角中误差";
    case Quantity::kSigmaDistanceFixed: return "测距中误差的固定部分（毫米）";
    case Quantity::kSigmaDistanceScale: return "测距中误差的比例部分（ppm）";
    case Quantity::kEndMinusStartX: return "闭合点与起始点的纵坐标差";
    case Quantity::kEndMinusStartY: return "闭合点与起始点的横坐标差";
    case Quantity::kSideSigma: return "第 " + Num(at.side) + " 条边长的中误差";
    case Quantity::kComputedEnd: return "推算的闭合点坐标";
    case Quantity::kNormalSolution: return "法方程的解";
    case Quantity::kCoordinateCorrection: return "坐标改正数";
    case Quantity::kStationSigma: return "第 " + Num(at.station) + " 点的中误差";
    case Quantity::kStandardisedResidual: return "标准化残差";
    case Quantity::kTraverseLength: return "导线全长";
    case Quantity::kResult: return "平差结果";
  }
  return "数值";
}

std::string Arg(const Problem& problem, std::size_t i) {
  return i < problem.args.size() ? problem.args[i] : std::string();
}

std::string Traverse(const std::string& why) { return "严密平差无法进行：" + why; }

std::string Heights(const std::string& what) { return "高程严密平差无法进行：" + what + "，请检查高程观测"; }

std::string HeightObservation(const ProblemPlace& at) { return "第 " + Num(at.observation) + " 个高差观测"; }

}  // namespace

std::string Wording(const Problem& problem) {
  const ProblemPlace& at = problem.place;
  switch (problem.code) {
    case ProblemCode::kCountsMismatch:
      return Traverse("观测值的个数不符：N 条边需要 N + 1 个转角和 N + 1 个点的坐标（N 至少为 1）。");
    case ProblemCode::kNotFinite:
      return Traverse(QuantityName(problem.quantity, at) + "不是有限的数值，请检查输入。");
    case ProblemCode::kSideNotPositive:
      return Traverse("第 " + Num(at.side) + " 条边长不大于 0，两个测站不能在同一位置。");
    case ProblemCode::kStationsCoincide:
      return Traverse("近似平差后第 " + Num(at.station) + " 点与第 " + Num(at.station + 1) +
                      " 点重合（两个测站在同一位置）。");
    case ProblemCode::kEndsCoincide: return Traverse("起始点 A 与闭合点 B 重合，唯一的一条边无法附合。");
    case ProblemCode::kSigmaAngleNotPositive: return Traverse("测角中误差必须大于 0。");
    case ProblemCode::kSigmaDistanceNegative: return Traverse("测距中误差的固定部分和比例部分都不能小于 0。");
    case ProblemCode::kSigmaAngleTooSmall: return Traverse("测角中误差太小，无法定权。");
    case ProblemCode::kSideSigmaZero:
      return Traverse("第 " + Num(at.side) + " 条边长的中误差为 0，无法定权；测距中误差的两部分不能同时为 0。");
    case ProblemCode::kNormalsSingular:
      return Traverse("法方程奇异：这条导线的几何形状无法确定各点坐标（例如所有测站在一条边上往返重合）。");
    case ProblemCode::kStationSigmaSingular:
      return Traverse("第 " + Num(at.station) + " 点的精度无法计算：法方程奇异。");
    case ProblemCode::kRedundancySingular: return Traverse("多余观测分量无法计算：法方程奇异。");
    case ProblemCode::kNotConverged:
      return Traverse("迭代 " + Arg(problem, 0) +
                      " 次仍未收敛：观测值与已知数据相差太大，请检查转角、边长和起止点的数据。");
    case ProblemCode::kOnlySideAway:
      return Traverse("平差后唯一的一条边长不为正：由转角推算的方向背离闭合点 B；请检查转角、"
                      "外方位角和起止点的坐标。");
    case ProblemCode::kSideReversed:
      return Traverse("平差后第 " + Num(at.side) + " 条边长不为正：这条边折向与观测相反的方向；请检查转角、"
                      "边长和起止点的数据。");
    case ProblemCode::kSideCollapsed:
      return Traverse("平差后第 " + Num(at.side) + " 条边长不为正，第 " + Num(at.side) + " 点与第 " +
                      Num(at.side + 1) + " 点落在同一位置；请检查观测值。");
    case ProblemCode::kSigmaDistanceBothZero:
      return "测距中误差 " + QuoteTyped(Arg(problem, 0)) +
             " 的两部分都为 0：边长的权将为无穷大，请给出不为 0 的中误差，例如 3+2。";
    case ProblemCode::kSigmaDistanceForm:
      return "测距中误差 " + QuoteTyped(Arg(problem, 0)) +
             " 应写作 A+B 或 Amm+Bppm（A 为毫米，B 为每公里毫米数 ppm，均为不小于 0 的数），例如 3+2。";
    case ProblemCode::kHeightNoSide: return Heights("路线没有边");
    case ProblemCode::kHeightKnownNotFinite: return Heights("已知高程不是有限的数");
    case ProblemCode::kHeightObservationOffRoute: return Heights(HeightObservation(at) + "的边号超出路线");
    case ProblemCode::kHeightObservationNotFinite: return Heights(HeightObservation(at) + "不是有限的数");
    case ProblemCode::kHeightObservationSigma: return Heights(HeightObservation(at) + "的中误差应大于 0");
    case ProblemCode::kHeightSideUnobserved:
      return Heights("第 " + Num(at.side) + " 条边没有高差观测");
    case ProblemCode::kHeightOutOfRange: return Heights("计算超出数值范围");
  }
  return "程序内部错误：未知的问题。";
}

}  // namespace traverse

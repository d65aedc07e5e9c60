#pragma once
// The 附合导线坐标计算表 of one field book as plain data: what every writer
// (text, CSV, JSON, SVG, HTML, PDF) reads, and nothing else.
//
// Writers take `const SheetTable&` and write to a std::ostream (or, for the
// PDF, a file path); they never compute. The declarations they use:
//   sheet/text_sheet.h  WriteTextSheet(const SheetTable&, std::ostream&)
//   sheet/csv_sheet.h   WriteCsvSheet(const SheetTable&, std::ostream&)
//   sheet/json_sheet.h  WriteJsonSheet(const SheetTable&, std::ostream&)
//   sheet/svg_sketch.h  WriteSvgSketch(const SheetTable&, std::ostream&)
//   sheet/html_sheet.h  WriteHtmlSheet(const SheetTable&, std::ostream&)
//   pdf/pdf_sheet.h     WritePdfSheet(const SheetTable&, const std::string& path)
//                       (Qt; throws std::runtime_error with a Chinese message)
// The command line picks one by the output's extension (cli/sheet_output.h)
// and writes each to a temporary file beside the output, renamed when done.
//
// Points: 0 is A, 1..N-1 the turning points, N is B. Side k (1..N) runs from
// point k-1 to point k and its values sit on point k. Angles and azimuths are
// decimal degrees, angle corrections and fb seconds, lengths and coordinates
// metres, coordinate corrections and closures millimetres where the name says
// _mm. Every double is the window's own (same functions, same order); the
// texts a cell shows come from sheet/cell_text.h, so that every writer shows
// the same digits.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/distance_reduction.h"
#include "book/height_table.h"
#include "rigorous/least_squares.h"
#include "rigorous/observation_sigma.h"

namespace traverse {

struct FieldBook;  // book/field_book.h

// ---- Grades and options -----------------------------------------------------

// The grades of GB 50026—2020 工程测量标准 (导线测量的主要技术要求, and the
// 图根 rules), named so in the verdict and --help.
extern const char* const kGradeStandard;

enum class Grade { kThird, kFourth, kClass1, kClass2, kClass3, kMappingFirst, kMapping };

struct GradeLimits {
  Grade grade;
  const char* option;          // "third" … "mapping", as --grade takes it
  const char* name;            // "三等" … "图根"
  double angle_closure_sec;    // limit of |fb| is this × √n, n the number of angles
  double relative_closure;     // limit of 1/M is 1 / this (55000 → 1/55000)
  double angle_sigma_sec;      // the grade's angle standard error
  double length_m;             // longest traverse [S]; 0: the map scale's M metres (图根)
  double mean_side_m;          // longest mean side [S]/N; 0: the standard sets none
};

// All seven grades, highest first; the one table of limits in the program.
const std::array<GradeLimits, 7>& GradeTable();
const GradeLimits& LimitsOf(Grade grade);
// nullptr for an unknown option text.
const GradeLimits* GradeOfOption(std::string_view option);

struct SheetOptions {
  std::optional<Grade> grade;                   // --grade
  std::optional<double> sigma_angle_sec;        // --sigma-angle
  std::optional<DistanceSigma> sigma_distance;  // --sigma-distance
  bool rigorous = true;                         // compute the 严密平差 block
  // --scale: the denominator N of the map scale 1:N, for the 图根 length check.
  std::optional<double> map_scale;
  bool blunders = false;  // --blunders: the 粗差检查 block even within the limits
  HeightSettings heights;  // --refraction, --height-grade: over the book's rows
  // --reduce, --height-anomaly: the sides reduced to the ellipsoid and/or the
  // Gauss plane before the computation (two passes: the first gives the
  // coordinates and heights the corrections need).
  ReductionSettings reductions;
};

// ---- The table --------------------------------------------------------------

struct SheetPoint {
  std::string name;
  std::string remark;               // the field book's remark, as written
  // The left turning angle as typed (DDD.MMSS); in a book of right angles the
  // text formed from the right angle (LeftAngleOfRight), which stays beside it.
  std::string angle_typed;
  std::string right_angle_typed;    // empty in a book of left angles
  double angle_observed_deg = 0;    // ToDecimalDegrees of angle_typed
  double angle_correction_sec = 0;  // the same for every angle: -fb / (N + 1)
  double angle_adjusted_deg = 0;    // the window's corrected angle

  // The side leading to this point; false for point 0 (A), whose side fields
  // stay 0 and are shown empty.
  bool has_side = false;
  double azimuth_deg = 0;           // corrected azimuth of the side
  double side_m = 0;
  double dx_m = 0, dy_m = 0;        // increments from the corrected azimuth
  double vx_mm = 0, vy_mm = 0;      // (adjusted - computed) × 1000
  double dx_adjusted_m = 0, dy_adjusted_m = 0;  // side × (cos a + vx per metre)

  double x_m = 0, y_m = 0;  // adjusted; A and B are the known values
};

// How an exact closure shows: m is +infinity, K shown as 1/∞.
struct SheetSummary {
  std::size_t n = 0;                  // N, the number of sides; N + 1 angles
  double ta_deg = 0, tb_deg = 0;      // the known outward azimuths
  double azimuth_into_a_deg = 0;      // Ta + 180 (reduced), the arrival at A
  double azimuth_out_of_b_deg = 0;    // computed outward azimuth at B, before correction
  double xa_m = 0, ya_m = 0, xb_m = 0, yb_m = 0;

  double sum_angles_observed_deg = 0;  // Σβ observed
  double sum_angles_adjusted_deg = 0;  // Σβ adjusted
  double total_length_m = 0;           // ΣS = [S]
  double sum_dx_m = 0, sum_dy_m = 0;   // ΣΔx, ΣΔy (computed increments)
  double sum_dx_adjusted_m = 0, sum_dy_adjusted_m = 0;

  double fb_sec = 0;
  double fx_before_mm = 0, fy_before_mm = 0;  // first pass, before the angle correction
  double fx_after_mm = 0, fy_after_mm = 0;    // after it; what is distributed
  double f_mm = 0;                             // √(fx² + fy²) after
  double m = 0;                                // K = 1/M; +infinity for an exact closure

  // The window's own field texts for the same values.
  std::string fb_text;           // kFbField, e.g. "  25秒"
  std::string fx_before_text;    // kFxBeforeField, "…毫米"
  std::string fy_before_text;    // kFyBeforeField
  std::string fx_after_text;     // kFxAfterField
  std::string fy_after_text;     // kFyAfterField
  std::string total_length_text; // kTotalLengthField, "…米"
  std::string relative_text;     // kRelativeClosureField, "1/…" or "1/∞"
};

// A traverse shorter than a third of its grade's length may close within
// this total closure f whatever its K (the standard's note to its table).
constexpr double kShortTraverseClosureMm = 130;

// With --grade only.
struct SheetVerdict {
  Grade grade = Grade::kMapping;
  double fb_limit_sec = 0;       // ± angle_closure_sec × √(N + 1)
  bool fb_ok = false;            // |fb| ≤ limit: 合格, else 超限
  double relative_limit = 0;     // M must reach this (1/relative_limit)
  bool relative_ok = false;      // M ≥ relative_limit
  // [S] ≤ the grade's length; none for 图根 without a map scale.
  std::optional<double> length_limit_m;
  bool length_ok = true;
  // [S]/N ≤ the grade's mean side; none where the standard sets none.
  std::optional<double> mean_side_limit_m;
  bool mean_side_ok = true;
  bool short_traverse = false;   // [S] < length_limit_m / 3
  bool short_closure_ok = false; // f ≤ kShortTraverseClosureMm
  bool closure_ok() const { return relative_ok || (short_traverse && short_closure_ok); }
  bool ok() const { return fb_ok && closure_ok() && length_ok && mean_side_ok; }
};

// ---- The 严密平差 block (least squares beside the classical table) ----------

// The solver's result as it returned it (rigorous/least_squares.h): per
// point 0..N, A and B fixed with standard errors 0, differences rigorous -
// classical in mm, residuals adjusted - observed.
struct RigorousBlock {
  double sigma_angle_sec = kDefaultSigmaAngleSec;  // a-priori σ used
  DistanceSigma sigma_distance;
  RigorousResult result;
};

// ---- The 粗差检查 block (where a blunder is) ----------------------------------

// Classical localisation of one wrong angle: the station where the traverse
// carried forward from A (observed angles, Ta) and backward from B (Tb)
// nearly meet.
struct AngleSuspect {
  std::size_t point = 0;   // station 0..N
  double distance_m = 0;   // between the forward and the backward position
  double error_sec = 0;    // the angle error this implies, ≈ fβ at the right station
};

// Classical localisation of one wrong side: a side whose azimuth, or its
// reverse, lies along the closure vector f.
struct SideSuspect {
  std::size_t side = 0;          // 1..N, from point side - 1 to point side
  double direction_diff_deg = 0; // between the side's line and f's, [0, 90]
  double error_mm = 0;           // ±|f|: + when measured too long
};

// The closures after one observation is corrected, recomputed by the
// classical functions.
struct WhatIf {
  Observation observation;
  bool least_squares = false;  // the correction is the least squares' ∇, else the classical one
  double correction = 0;  // added to it: seconds for an angle, mm for a side
  double fb_sec = 0;
  double m = 0;           // K = 1/M, +infinity for an exact closure
};

struct BlunderCheck {
  // The grade's limit of |fβ|, or without a grade 2σ√(N + 1) with the σ of
  // the angles the least squares use; beyond it an angle is suspected.
  double fb_limit_sec = 0;
  bool angle_closure_exceeded = false;
  // Nearest first, at most kSuspectsListed each. The angles always; the
  // sides when fβ is within its limit and K is not (any f without a grade).
  std::vector<AngleSuspect> angle_suspects;
  std::vector<SideSuspect> side_suspects;
  double closure_azimuth_deg = 0;  // of f after the angle correction
  // How many sides lie within kSameDirectionDeg of the first suspect's line
  // (it included): more than one cannot be told apart by f, as on a straight
  // traverse. 0 without side suspects.
  std::size_t same_direction_sides = 0;
  // The block is shown: a grade's limit is exceeded, --blunders asks for it,
  // or the least squares flag a suspect. Only then are the what-ifs made.
  bool shown = false;
  // The first classical angle suspect when fβ exceeds its limit, the first
  // side suspect, then the first kSuspectsListed least-squares suspects
  // (rigorous->result.Suspects) in their order.
  std::vector<WhatIf> what_ifs;
};

constexpr std::size_t kSuspectsListed = 3;
// f's direction is known to about σ/|f| radians; sides closer than this to
// the best one's line are named together.
constexpr double kSameDirectionDeg = 0.5;

// What the sheet says about the field book it was computed from.
struct SheetNotes {
  std::string encoding;       // "UTF-8", "GB18030", …; empty for a book not read from a file
  bool right_angles = false;  // the book records right angles
  // Plainly mistyped values, each with its place (PlacedWarning); nothing was
  // changed for them.
  std::vector<std::string> warnings;
};

struct SheetTable {
  std::vector<SheetPoint> points;  // N + 1 entries, A first, B last
  SheetNotes notes;
  SheetSummary summary;
  std::optional<SheetVerdict> verdict;  // with --grade
  // The rigorous cross-check; empty when it was not asked for or failed, and
  // then rigorous_failure says why (Chinese) when it failed.
  std::optional<RigorousBlock> rigorous;
  std::string rigorous_failure;
  BlunderCheck blunders;
  // The 高程计算表 when the book has height rows; when they cannot be
  // computed, heights_failure says why (Chinese) and the plane table stands.
  std::optional<HeightTable> heights;
  std::string heights_failure;
  // With reductions: side k (1..N) at k-1, as measured, its two corrections
  // and the side the table used.
  std::vector<ReducedSide> reductions;
  ReductionSettings reduction_settings;
};

// The whole computation: the window's functions in the window's order, then
// the table. Throws RunFailure with the window's own message when the
// computation cannot be carried out (zero total length, a value beyond a
// double's range). A failure of the rigorous part never throws: see
// rigorous_failure.
SheetTable ComputeSheet(const FieldBook& book, const SheetOptions& options);
SheetTable ComputeSheet(FieldBook&& book, const SheetOptions& options);  // moves the names

}  // namespace traverse

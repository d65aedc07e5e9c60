/*
 * Builds one SheetDocument for a whole job, which the text and HTML writers then render. For each
 * traverse it adds a page of blocks: title, a stamp if it fails, meta and header lines, a section,
 * the traverse table, the 辅助计算 lines with the last one split off as a verdict block, then heights,
 * checks and 说明. After the traverses come the 控制点成果表 and the job sketch. Tables live in doc.tables
 * and a kTable block names one by index, so each table is pushed just before the block that takes
 * doc.tables.size() - 1. Every table's rows are computed up front into a shared TableRows that its
 * row callback captures, and the sheet names sit in a shared vector held by the document.
 */
#include "sheet/job_document.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "sheet/cell_text.h"
#include "sheet/form_blocks.h"
#include "sheet/height_block.h"
#include "sheet/job_sketch.h"
#include "sheet/markup_text.h"
#include "sheet/sheet_rows.h"
#include "sheet/sketch_drawing.h"

namespace traverse {
namespace {

// A traverse's table: one row per point, the side's values on the point it
// leads to, the known directions above A and below B.
TableSchema JobSchema(const char* observed) {
  // The upper heading row has six single cells and three cells spanning two columns, 6 + 3·2 = 12,
  // which matches the twelve column entries below. Only the observed-angle heading differs between
  // the left and right tables.
  return {{{"点号", 1}, {observed, 1}, {"改正数(″)", 1}, {"改正后角值", 1}, {"坐标方位角", 1}, {"边长(m)", 1},
           {"增量计算值(m)", 2}, {"改正后增量(m)", 2}, {"坐标(m)", 2}},
          {{"点号", "", 58, 12}, {observed, "", 64, 13}, {"改正数(″)", "", 42, 9}, {"改正后角值", "", 64, 13},
           {"坐标方位角", "", 64, 13}, {"边长(m)", "", 56, 13}, {"Δx(m)", "Δx", 56, 13}, {"Δy(m)", "Δy", 56, 13},
           {"改正后Δx(m)", "Δx", 56, 13}, {"改正后Δy(m)", "Δy", 56, 13}, {"X(m)", "X", 67, 14},
           {"Y(m)", "Y", 67, 14}}};
}

// Both schemas are function-local statics. TableOf keeps a pointer to the schema, so the schema
// must outlive every document that uses it.
const TableSchema& JobTableSchema(bool right_angles) {
  static const TableSchema left = JobSchema("观测角(左角)");
  static const TableSchema right = JobSchema("观测角(右角)");
  return right_angles ? right : left;
}

// Seven columns, one per ControlPointRow field filled in BuildJobDocument, in the same order as
// the cells row[0]..row[6].
const TableSchema& ControlSchema() {
  static const TableSchema schema = {
      {{"点名", 1}, {"X(m)", 1}, {"Y(m)", 1}, {"H(m)", 1}, {"等级", 1}, {"导线", 1}, {"备注", 1}},
      {{"点名", "", 70, 14}, {"X(m)", "", 80, 15}, {"Y(m)", "", 80, 15}, {"H(m)", "", 60, 11},
       {"等级", "", 50, 10, true}, {"导线", "", 90, 18, true}, {"备注", "", 90, 18, true}}};
  return schema;
}

// Rows made once: a job's traverses are short, and the document must not
// reach back into the job.
struct TableRows {
  std::vector<SheetRow> rows;
  std::vector<SheetRowKind> kinds;
};

// The lambda captures the shared_ptr by value, so the rows live as long as the DocumentTable does,
// not only as long as this call. Each call copies row r into the caller's row and returns that
// row's kind. r must be below n, the count given here.
DocumentTable TableOf(const TableSchema& schema, std::shared_ptr<const TableRows> rows) {
  const std::size_t n = rows->rows.size();
  return {&schema, n,
          [rows](std::size_t r, SheetRow& row) {
            row = rows->rows[r];
            return rows->kinds[r];
          },
          false};
}

// Only kind and text are set; every other field keeps the value a default Block has.
Block Text(BlockKind kind, std::string text) {
  Block b;
  b.kind = kind;
  b.text = std::move(text);
  return b;
}

// An item list takes its lines from items and leaves text empty.
Block Items(std::vector<std::string> items) {
  Block b;
  b.kind = BlockKind::kItems;
  b.items = std::move(items);
  return b;
}

// "闭合导线", "支导线".
std::string FormWords(TraverseForm form) {
  // Only 支导线 is kept whole; every other form name has 导线 appended, so the text never reads 支导线导线.
  const std::string chinese(NameOf(form).chinese);
  return chinese == "支导线" ? chinese : chinese + "导线";
}

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

std::string Signed(double seconds) { return SignedAngleText(seconds); }

// The limits of GB 50026 line by line, as the plane sheet gives them, the
// conclusion last.
void WriteVerdict(const JobTraverse& t, const FormJudgement& j, std::ostream& out) {
  const FormResult& r = t.result;
  const std::size_t n = r.sides;
  if (j.open) {
    const OpenTraverseCheck& c = *j.open;
    out << "图根支导线：边数 " << Count(n) << "（限 " << Count(kOpenMaxSides) << "）" << VerdictText(c.sides_ok)
        << "；全长 " << MetresText(r.total_length) << " m（限 " << MetresText(c.length_limit_m) << " m）"
        << VerdictText(c.length_ok) << "\n";
    out << "结论：支导线无检核；按 " << kGradeStandard << "图根支导线的边数与全长，" << VerdictText(j.ok()) << "\n";
    return;
  }
  if (t.form == TraverseForm::kOpen) {
    out << "结论：支导线无检核（给出测图比例尺 --scale 时查图根支导线的边数与全长）\n";
    return;
  }
  if (!j.verdict) return;
  const SheetVerdict& v = *j.verdict;
  const GradeLimits& g = LimitsOf(v.grade);
  const std::string grade = std::string("（") + g.name + "导线）";
  if (j.angle_checked) {
    out << "容许角度闭合差 fβ容" << grade << "：±" << GeneralText(g.angle_closure_sec) << "″√n = ±"
        << SecondsText(v.fb_limit_sec, 1) << "″（n = " << Count(r.angle_count) << "） " << VerdictText(v.fb_ok)
        << "\n";
  } else {
    out << "容许角度闭合差 fβ容" << grade << "：" << FormWords(t.form) << "没有角度条件，不查\n";
  }
  // A short traverse that fails K is decided by its closure f instead. So the K line points to the
  // next line rather than printing a failure.
  const bool byClosure = v.short_traverse && !v.relative_ok;
  out << "容许相对闭合差 K容" << grade << "：" << RelativeText(v.relative_limit)
      << (t.form == TraverseForm::kUnoriented ? "（以长度闭合差计）" : "");
  if (byClosure) out << "（短导线按 f 判定，见下行）\n";
  else out << " " << VerdictText(v.relative_ok) << "\n";
  if (v.short_traverse) {
    // When K already passes, the f line only notes this and gives no verdict of its own.
    out << "短导线全长闭合差 f容（[S] 不足规定长度的 1/3）：f ≤ " << GeneralText(v.short_closure_limit_mm) << " mm"
        << (v.relative_ok ? "（K 已合格）\n" : " " + std::string(VerdictText(v.short_closure_ok)) + "\n");
  }
  if (v.length_limit_m) {
    out << "导线全长限值" << grade << "：[S] ≤ " << GeneralText(*v.length_limit_m) << " m"
        << (v.scale_relaxed ? "（测图最大比例尺 1:1000，放长到 2 倍）" : "") << " " << VerdictText(v.length_ok) << "\n";
  } else {
    out << "导线全长限值" << grade << "：α·M 米，随测图比例尺 1:M 而定；未给比例尺（--scale），此项未查\n";
  }
  if (v.mean_side_limit_m) {
    // The mean side is [S] divided by the number of sides. For example, 1200 m over 6 sides gives
    // 200 m.
    out << "平均边长 [S]/N" << grade << "：" << MetresText(r.total_length / static_cast<double>(n))
        << " m，限值 ≤ " << GeneralText(*v.mean_side_limit_m) << " m " << VerdictText(v.mean_side_ok) << "\n";
  }
  if (v.side_count_limit) {
    out << "导线边数 N" << grade << "：N = " << Count(n) << "，限值 ≤ " << MillimetresText(*v.side_count_limit, 2) << " "
        << VerdictText(v.side_count_ok) << "\n";
  }
  // The conclusion says when the total length went unchecked because no scale was given.
  out << "结论：按 " << kGradeStandard << g.name << "导线限差，" << VerdictText(v.ok())
      << (v.length_limit_m ? "" : "（导线全长未查）") << "\n";
}

// The 严密平差 and 粗差检查 blocks the form's redundancy allows, in the
// connecting traverse's columns and words; the open traverse says why it has
// none.
void AppendChecks(const JobTraverse& t, std::vector<SheetLine> heightBlunders, SheetDocument& doc) {
  std::vector<Block>& blocks = doc.blocks;
  const SheetTable& checks = t.checks;
  // A height blunder is named even where the plane has no check.
  const auto heightsOnly = [&] {
    if (heightBlunders.empty()) return;
    blocks.push_back(Text(BlockKind::kSubheading, "粗差检查"));
    Block lines;
    lines.kind = BlockKind::kLines;
    lines.lines = std::move(heightBlunders);
    blocks.push_back(std::move(lines));
  };
  if (t.form == TraverseForm::kOpen) {
    // An open traverse gets no 严密平差 heading or table; at most its failure text appears as a single
    // item.
    if (!checks.rigorous_failure.empty()) blocks.push_back(Items({"严密平差：" + checks.rigorous_failure}));
    heightsOnly();
    return;
  }
  // With neither a rigorous result nor a failure message, the plane part adds nothing and only the
  // height blunders can appear.
  if (!checks.rigorous && checks.rigorous_failure.empty()) {
    heightsOnly();
    return;
  }
  blocks.push_back(Text(BlockKind::kSubheading, FormRigorousHeading(t)));
  if (!checks.rigorous) {
    blocks.push_back(Text(BlockKind::kFailure, checks.rigorous_failure));
  } else {
    blocks.push_back(Text(BlockKind::kNote, "ΔX、ΔY 为严密减近似，a、b 为误差椭圆半轴"));
    auto rows = std::make_shared<TableRows>();
    // Taking the smaller of the two point counts keeps the loop from indexing past either list if
    // they differ.
    const std::size_t points = std::min(checks.rigorous->result.Points.size(), checks.points.size());
    for (std::size_t k = 0; k < points; ++k) {
      RigorousRow r;
      FillFormRigorousRow(t, k, r);
      SheetRow row{};
      // Only the first kRigorousColumns cells are filled; the rest of the row stays empty from the
      // value-initialised SheetRow.
      for (std::size_t c = 0; c < kRigorousColumns; ++c) row[c] = std::move(r[c]);
      rows->rows.push_back(std::move(row));
      rows->kinds.push_back(SheetRowKind::kPoint);
    }
    doc.tables.push_back(TableOf(RigorousSchema(), std::move(rows)));
    Block table;
    table.kind = BlockKind::kTable;
    table.table = doc.tables.size() - 1;
    blocks.push_back(std::move(table));
    Block lines;
    lines.kind = BlockKind::kLines;
    lines.lines = RigorousLines(checks);
    blocks.push_back(std::move(lines));
  }
  // When the plane blunders are not shown, the height blunders still get their own 粗差检查 heading.
  if (!checks.blunders.shown) {
    heightsOnly();
    return;
  }
  blocks.push_back(Text(BlockKind::kSubheading, "粗差检查"));
  Block lines;
  lines.kind = BlockKind::kLines;
  lines.lines = FormBlunderLines(t);
  lines.lines.insert(lines.lines.end(), heightBlunders.begin(), heightBlunders.end());
  blocks.push_back(std::move(lines));
}

// The 高程计算表 as one traverse's sheet has it, with its verdict; its rows
// are made now, as the plane table's are. The notes go to 说明 and the
// suspect sides to 粗差检查.
void AppendHeights(const JobTraverse& t, SheetDocument& doc, std::vector<std::string>& notes,
                   std::vector<SheetLine>& blunders) {
  // A traverse with no heights and no failure message adds no 高程计算表 at all. One with a failure
  // shows the message under the heading and no table.
  if (!t.heights && t.heights_failure.empty()) return;
  std::vector<Block>& blocks = doc.blocks;
  blocks.push_back(Text(BlockKind::kSubheading, "高程计算表"));
  if (!t.heights) {
    blocks.push_back(Text(BlockKind::kFailure, t.heights_failure));
    return;
  }
  // The height block reads the points' names and the heights of a sheet's table.
  SheetTable table;
  // Only the point names and the heights are filled in this local table; the rest stays default.
  // It lives until the end of the function, beyond block and beyond HeightBlunderLines.
  table.points.resize(t.names.size());
  for (std::size_t k = 0; k < t.names.size(); ++k) table.points[k].name = t.names[k];
  table.heights = t.heights;
  const HeightBlock block(table);
  auto rows = std::make_shared<TableRows>();
  for (std::size_t r = 0; r < block.Rows(); ++r) {
    SheetRow row{};
    rows->kinds.push_back(FillHeightRow(block, r, row));
    rows->rows.push_back(std::move(row));
  }
  DocumentTable heights = TableOf(HeightSchema(), std::move(rows));
  // Only the height table is marked as carrying a sum row; the other tables in this document leave
  // it at false.
  heights.has_sum = true;
  doc.tables.push_back(std::move(heights));
  Block tableBlock;
  tableBlock.kind = BlockKind::kTable;
  tableBlock.table = doc.tables.size() - 1;
  blocks.push_back(std::move(tableBlock));
  if (!block.Lines().empty()) blocks.push_back(Items(block.Lines()));
  const HeightTable& h = *t.heights;
  // A verdict appears only for a closed height line that has a limit. Open lines and lines without
  // a grade show the table alone.
  if (h.closed && h.closure.limit_m) {
    Block verdict = Text(BlockKind::kVerdict, h.ok() ? "高程合格" : "高程超限：成果不能使用");
    verdict.verdict = h.ok() ? LineVerdict::kPass : LineVerdict::kFail;
    blocks.push_back(std::move(verdict));
  }
  notes.insert(notes.end(), h.notes.begin(), h.notes.end());
  // This assigns, so the caller's blunder lines are replaced, not added to.
  blunders = HeightBlunderLines(table);
}



// The rows are: one direction row above A when a start azimuth exists, then one row per point
// (sides + 1 rows), then one direction row below B for a connecting traverse.
std::shared_ptr<const TableRows> TraverseRows(const JobTraverse& t) {
  auto table = std::make_shared<TableRows>();
  const FormResult& r = t.result;
  const std::size_t n = r.sides;
  // Right angles as observed: 360° − the left, their corrections negated.
  const bool right = t.right_angles;
  // For example, a stored left angle of 95° is shown as a right angle of 265°. The corrections are
  // multiplied by sign, so a +4″ left correction reads −4″.
  const auto shown = [right](double left) { return DmsText(right ? 360 - left : left); };
  const double sign = right ? -1 : 1;
  const auto direction = [&](const std::string& name, double azimuth) {
    SheetRow row{};
    row[0] = IsolatedName(name);
    row[4] = DmsText(azimuth);
    table->rows.push_back(std::move(row));
    table->kinds.push_back(SheetRowKind::kDirection);
  };
  // The known azimuth rows: backsight → A above A, B → foresight below B,
  // each named by its orientation point.
  const bool typedTa = t.backsight.empty() && t.form != TraverseForm::kUnoriented;
  if (!t.backsight.empty() || typedTa) direction(t.backsight, r.azimuth_deg[0]);
  for (std::size_t k = 0; k <= n; ++k) {
    const bool angle = HasAngle(t.form, k, n);
    SheetRow row{};
    row[0] = IsolatedName(t.names[k]);
    if (angle) {
      row[1] = shown(t.observations.angle_deg[k]);
      // The correction cell stays empty when the form has no angle condition or the correction is
      // zero.
      if (r.angle_condition && r.angle_correction_sec[k] != 0) row[2] = Signed(sign * r.angle_correction_sec[k]);
      row[3] = shown(r.corrected_angle_deg[k]);
    }
    // Point 0 has no incoming side, so its azimuth, side and increment cells stay empty.
    if (k > 0) {
      row[4] = DmsText(r.azimuth_deg[k]);
      row[5] = MetresText(t.observations.side_m[k]);
      row[6] = MetresText(r.dx[k]);
      row[7] = MetresText(r.dy[k]);
      row[8] = MetresText(r.dx_adj[k]);
      row[9] = MetresText(r.dy_adj[k]);
    }
    row[10] = CoordinateText(r.x[k]);
    row[11] = CoordinateText(r.y[k]);
    table->rows.push_back(std::move(row));
    table->kinds.push_back(SheetRowKind::kPoint);
  }
  // The closing row shows the observed end azimuth tb_deg, not a computed one.
  if (t.form == TraverseForm::kConnecting) direction(t.foresight, t.observations.tb_deg);
  return table;
}

// 辅助计算 as lines of text, the grade's lines and the conclusion last.
std::vector<std::string> AuxiliaryText(const JobTraverse& t, const FormJudgement& judged) {
  const FormResult& r = t.result;
  const bool right = t.right_angles;
  const double sign = right ? -1 : 1;
  std::ostringstream out;
  for (const JobInverse& inv : t.inverses) {
    out << "坐标反算 " << IsolatedName(inv.from) << "→" << IsolatedName(inv.to) << "：ΔX = " << MetresText(inv.result.dx)
        << " m，ΔY = " << MetresText(inv.result.dy) << " m，方位角 " << DmsText(inv.result.azimuth_deg) << "，距离 "
        << MetresText(inv.result.distance) << " m\n";
  }
  switch (t.form) {
    case TraverseForm::kClosed: {
      // n right angles sum to n·360° − Σ of the left ones: the other kind.
      const double n_angles = static_cast<double>(r.angle_count);
      // For example, five left angles summing to 540° are interior. As right angles they sum to
      // 5·360° − 540° = 1260° = (5+2)·180°, so they are exterior.
      const bool exterior = right ? !r.exterior : r.exterior;
      const double sum = right ? n_angles * 360 - r.angle_sum_deg : r.angle_sum_deg;
      const double theory = right ? n_angles * 360 - r.angle_theory_deg : r.angle_theory_deg;
      out << "Σβ = " << DmsText(sum) << "，理论值 (n" << (exterior ? "+" : "-") << "2)·180° = " << DmsText(theory) << "（"
          << (right ? "右角，" : "左角，") << (exterior ? "外角" : "内角") << "，n = " << Count(r.angle_count) << "）\n";
      // fβ and the per-angle correction are negated for right angles, as in the table.
      out << "fβ = " << Signed(sign * r.f_beta_sec) << "，每角改正 " << Signed(sign * r.angle_correction_sec_each) << "\n";
      break;
    }
    case TraverseForm::kConnecting:
      out << "fβ = " << Signed(sign * r.f_beta_sec) << "，每角改正 " << Signed(sign * r.angle_correction_sec_each) << "\n";
      break;
    case TraverseForm::kStartOriented:
      out << "单定向导线没有角度检核：测角的粗差不能由角度闭合差发现，只在坐标闭合差中显出。\n";
      break;
    case TraverseForm::kUnoriented:
      // The rotation is stored in degrees and multiplied by 3600 so that Signed prints seconds.
      // The chord difference is multiplied by 1000 to give millimetres.
      out << "假定第一边方位角 " << DmsText(r.assumed_azimuth_deg) << "；旋转角 θ = " << Signed(r.rotation_deg * 3600)
          << "，缩放系数 m = " << GeneralText(r.scale) << "\n"
          << "长度闭合差 S′ - S = " << MillimetresText((r.chord_computed - r.chord_known) * 1000)
          << " mm（S′ = " << MetresText(r.chord_computed) << " m，S = " << MetresText(r.chord_known)
          << " m），相对闭合差 " << RelativeText(r.m) << "（对 [S]）\n"
          << "坐标为旋转、缩放到已知边 A→B 之后的值。\n";
      break;
    case TraverseForm::kOpen:
      out << "支导线无检核：坐标没有任何闭合条件。\n";
      break;
  }
  // The [S], f and K line appears only for forms with a coordinate condition.
  if (r.coordinate_condition) {
    out << "[S] = " << MetresText(r.total_length) << " m，fx = " << MillimetresText(r.fx * 1000)
        << " mm，fy = " << MillimetresText(r.fy * 1000) << " mm，f = " << MillimetresText(r.f * 1000)
        << " mm，K = " << RelativeText(r.m) << "\n";
  }
  WriteVerdict(t, judged, out);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  // getline yields no empty element after the final newline.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts UTF-8 characters, not bytes. A byte that does not decode is counted as one character of
// one byte, so the loop always moves forward. For example, 导线ABC cut to 3 characters gives 导线A,
// which is seven bytes.
std::string Truncated(const std::string& text, std::size_t characters) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < characters;) {
    const Utf8Char u = DecodeUtf8(text, i);
    const std::size_t length = u.length == 0 ? 1 : u.length;
    out.append(text, i, length);
    i += length;
    ++count;
  }
  return out;
}

// Lowercases ASCII letters only. Bytes of multibyte characters are left unchanged, so name
// comparisons ignore case for Latin letters alone.
std::string Folded(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

const char* const kJobTitle = "控制测量计算表";

std::vector<std::string> JobHeaderLines(const Job& job) {
  // The output starts as one empty line. The instrument key starts a second line, and labels on
  // the same line are joined by a full-width space.
  std::vector<std::string> lines(1);
  for (const HeaderKey& key : HeaderKeys()) {
    std::string value = "________";
    for (const FieldBookHeader& h : job.header) {
      // The loop does not break, so when the book repeats a label, the last value wins.
      if (h.label == std::string(key.label)) value = IsolatedName(h.value);
    }
    if (!lines.back().empty()) lines.back() += "　";
    lines.back() += std::string(key.label) + "：" + value;
    if (std::string(key.keyword) == "instrument") lines.emplace_back();
  }
  return lines;
}

std::vector<std::string> JobSheetNames(const Job& job) {
  constexpr std::size_t kMost = 31;  // Excel's
  std::vector<std::string> names;
  std::vector<std::string> folded;
  // Names are compared after Folded. For example, two titles A and a give A and a(2). The suffix
  // is ASCII, so its byte count equals its character count, and the result still fits in 31
  // characters.
  const auto add = [&](std::string base) {
    std::string name = Truncated(base, kMost);
    for (int k = 2; [&] {
           for (const std::string& f : folded) {
             if (f == Folded(name)) return true;
           }
           return false;
         }();
         ++k) {
      const std::string suffix = "(" + std::to_string(k) + ")";
      name = Truncated(base, kMost - suffix.size()) + suffix;
    }
    folded.push_back(Folded(name));
    names.push_back(name);
  };
  for (std::size_t i = 0; i < job.traverses.size(); ++i) {
    std::string name;
    for (const char c : job.traverses[i].title) {
      // What a worksheet's name may not hold, and the line controls.
      const bool bad = std::string("[]:*?/\\'").find(c) != std::string::npos ||
                       static_cast<unsigned char>(c) < 0x20;
      name += bad ? '_' : c;
    }
    // An empty title, or one that folds to history, is replaced by 导线 and its position counted
    // from 1.
    if (name.empty() || Folded(name) == "history") name = "导线 " + std::to_string(i + 1);
    add(name);
  }
  add("控制点成果表");
  return names;
}

SheetDocument BuildJobDocument(const Job& job, const JudgeOptions& options) {
  SheetDocument doc;
  doc.several_sheets = true;
  doc.page_title = kJobTitle;
  // doc.names holds the vector, so the c_str pointers that sections keep into it stay valid as
  // long as the document exists.
  auto names = std::make_shared<std::vector<std::string>>(JobSheetNames(job));
  doc.names = names;
  const std::vector<std::string> header = JobHeaderLines(job);
  std::vector<Block>& blocks = doc.blocks;
  for (std::size_t i = 0; i < job.traverses.size(); ++i) {
    const JobTraverse& t = job.traverses[i];
    const FormJudgement judged = JudgeForm(t.result, options);
    // Each traverse after the first starts on a new page.
    if (i > 0) blocks.push_back(Text(BlockKind::kPageBreak, ""));
    blocks.push_back(Text(BlockKind::kTitle, std::string(NameOf(t.form).title) + "（" +
                                                 IsolatedName(ShortText(t.title, kMetaNameChars)) + "）"));
    if (!judged.ok()) blocks.push_back(Text(BlockKind::kStamp, kUnusableStamp));
    std::string meta = "导线：" + IsolatedName(ShortText(t.title, kMetaNameChars)) + "（" + FormWords(t.form) + "，" +
                       Count(t.result.sides) + " 条边）";
    if (judged.verdict) meta += std::string("　等级：") + LimitsOf(judged.verdict->grade).name + "导线";
    blocks.push_back(Text(BlockKind::kMeta, meta));
    for (const std::string& line : header) blocks.push_back(Text(BlockKind::kMeta, line));

    Block section = Text(BlockKind::kSection, std::string(NameOf(t.form).title));
    section.section = SectionId::kClassical;
    section.name = (*names)[i].c_str();
    section.heading_shown = false;
    blocks.push_back(std::move(section));
    doc.tables.push_back(TableOf(JobTableSchema(t.right_angles), TraverseRows(t)));
    Block table;
    table.kind = BlockKind::kTable;
    table.table = doc.tables.size() - 1;
    blocks.push_back(std::move(table));

    blocks.push_back(Text(BlockKind::kSubheading, "辅助计算"));
    std::vector<std::string> aux = AuxiliaryText(t, judged);
    Block verdict;
    // The last auxiliary line is WriteVerdict's 结论. When the form was judged, that line moves into
    // a verdict block with pass or fail and is removed from the item list.
    if (judged.Judged() && !aux.empty()) {
      verdict = Text(BlockKind::kVerdict, aux.back());
      verdict.verdict = judged.ok() ? LineVerdict::kPass : LineVerdict::kFail;
      aux.pop_back();
    }
    blocks.push_back(Items(std::move(aux)));
    if (verdict.kind == BlockKind::kVerdict) blocks.push_back(std::move(verdict));
    std::vector<std::string> notes = t.notes;
    std::vector<SheetLine> heightBlunders;
    // AppendHeights must run first. It fills the notes and the height blunder lines that
    // AppendChecks and the 说明 block then use.
    AppendHeights(t, doc, notes, heightBlunders);
    AppendChecks(t, std::move(heightBlunders), doc);

    for (const std::string& warning : t.warnings) notes.push_back("警告：" + warning);
    if (!notes.empty()) {
      blocks.push_back(Text(BlockKind::kSubheading, "说明"));
      blocks.push_back(Items(std::move(notes)));
    }
  }

  blocks.push_back(Text(BlockKind::kPageBreak, ""));
  Block control = Text(BlockKind::kSection, "控制点成果表");
  control.section = SectionId::kControl;
  control.name = names->back().c_str();
  blocks.push_back(std::move(control));
  auto rows = std::make_shared<TableRows>();
  for (const ControlPointRow& p : job.control) {
    SheetRow row{};
    row[0] = IsolatedName(p.name);
    row[1] = CoordinateText(p.x);
    row[2] = CoordinateText(p.y);
    row[3] = p.h ? MetresText(*p.h) : "";
    row[4] = p.grade;
    row[5] = p.traverse;
    row[6] = p.remark;
    rows->rows.push_back(std::move(row));
    rows->kinds.push_back(SheetRowKind::kPoint);
  }
  doc.tables.push_back(TableOf(ControlSchema(), std::move(rows)));
  Block table;
  table.kind = BlockKind::kTable;
  table.table = doc.tables.size() - 1;
  blocks.push_back(std::move(table));
  std::vector<std::string> controlNotes;
  // The H note is added once, if any traverse has heights.
  for (const JobTraverse& t : job.traverses) {
    if (t.heights) {
      controlNotes.push_back("H 为各导线高程计算表的平差高程；几条导线共用的点取书中最先算出它的导线的高程，与坐标一样");
      break;
    }
  }
  for (const std::string& warning : job.warnings) controlNotes.push_back("警告：" + warning);
  if (!controlNotes.empty()) {
    blocks.push_back(Text(BlockKind::kSubheading, "说明"));
    blocks.push_back(Items(std::move(controlNotes)));
  }

  blocks.push_back(Text(BlockKind::kPageBreak, ""));
  Block sketch = Text(BlockKind::kSection, "导线略图");
  sketch.section = SectionId::kSketch;
  sketch.name = "导线略图";
  sketch.keep_together = true;
  blocks.push_back(std::move(sketch));
  // The sketch is drawn now and held by the document, so rendering does not need the job.
  doc.figure = std::make_shared<const SketchDrawing>(DrawJobSketch(job));
  // The figure block carries no text; it stands for doc.figure.
  blocks.push_back(Text(BlockKind::kFigure, ""));
  return doc;
}

}  // namespace traverse

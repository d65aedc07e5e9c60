#include "cli/command_line.h"

#include <set>

#include "base/number_text.h"
#include "base/run_failure.h"
#include "cli/sheet_output.h"
#include "rigorous/rigorous_failure.h"
#include "rigorous/sigma_distance.h"
#include "sheet/text_sheet.h"

namespace traverse {

const char* const kUsage =
    "用法：traverse-sheet 输入文件 [-o 输出文件]... [--grade 等级] [--sigma-angle 秒] "
    "[--sigma-distance A+B]";

namespace {

std::string Quoted(const std::string& s) { return QuoteTyped(s); }

// A positive number by the window's reading rules (full-width digits too).
double PositiveNumber(const std::string& text, const std::string& option) {
  const NumberReading r = ReadNumber(text);
  if (r.kind != TextKind::kNumber || r.value <= 0) {
    throw UsageError(option + " 的值应为大于 0 的数，却是" + Quoted(text));
  }
  return r.value;
}

}  // namespace

DistanceSigma ParseDistanceSigma(const std::string& text) {
  // One reading of the option for every program: the solver's own.
  try {
    const SideSigma sigma = ParseSigmaDistance(text);
    return DistanceSigma{sigma.Mm, sigma.Ppm};
  } catch (const RigorousFailure& failure) {
    throw UsageError(std::string("--sigma-distance 的值有误：") + failure.what());
  }
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::vector<std::string> inputs;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      line.help = true;
      continue;
    }
    // "--name=value", "--name value", "-o value", "-ovalue".
    std::string name = a, value;
    bool inlineValue = false;
    if (a.rfind("--", 0) == 0) {
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
    } else if (a.rfind("-o", 0) == 0 && a.size() > 2) {
      name = "-o";
      value = a.substr(2);
      inlineValue = true;
    }
    const bool known = name == "-o" || name == "--output" || name == "--grade" ||
                       name == "--sigma-angle" || name == "--sigma-distance";
    if (!known) throw UsageError("不认识的选项 " + Quoted(a));
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw UsageError("选项 " + name + " 后面缺少值");
      value = args[++i];
    }
    if (name == "-o" || name == "--output") {
      if (value.empty()) throw UsageError("选项 -o 的输出文件名为空");
      if (!FormatOfPath(value)) {
        throw UsageError("不认识输出文件 " + Quoted(value) +
                         " 的扩展名：应为 .txt、.csv、.json、.svg、.html 或 .pdf");
      }
      line.outputs.push_back(value);
    } else if (name == "--grade") {
      const GradeLimits* grade = GradeOfOption(value);
      if (!grade) {
        throw UsageError("不认识的等级 " + Quoted(value) +
                         "：应为 third、fourth、class1、class2、class3 或 mapping");
      }
      line.options.grade = grade->grade;
    } else if (name == "--sigma-angle") {
      line.options.sigma_angle_sec = PositiveNumber(value, "--sigma-angle");
    } else {
      line.options.sigma_distance = ParseDistanceSigma(value);
    }
  }
  if (line.help) return line;
  if (inputs.empty()) throw UsageError("缺少输入文件（外业记录簿；- 表示标准输入）");
  if (inputs.size() > 1) {
    throw UsageError("只能有一个输入文件，却给了 " + GeneralText(static_cast<double>(inputs.size())) +
                     " 个：" + Quoted(inputs[0]) + "、" + Quoted(inputs[1]) +
                     "（输出文件请用 -o 给出）");
  }
  line.input = inputs[0];
  std::set<std::string> seen;
  for (const std::string& out : line.outputs) {
    if (!seen.insert(out).second) throw UsageError("输出文件 " + Quoted(out) + " 给了两次");
  }
  return line;
}

std::string HelpText() {
  // The grade table in columns under its heading.
  const auto cell = [](const std::string& text, std::size_t width) {
    return text + std::string(width - DisplayWidth(text), ' ');
  };
  std::string grades = std::string(19, ' ') + cell("等级", 10) + cell("名称", 6) +
                       cell("fβ容", 12) + cell("K容", 12) + "测角中误差\n";
  for (const GradeLimits& g : GradeTable()) {
    grades += std::string(19, ' ') + cell(g.option, 10) + cell(g.name, 6) +
              cell("±" + GeneralText(g.angle_closure_sec) + "″√n", 12) +
              cell("1/" + GeneralText(g.relative_closure), 12) + GeneralText(g.angle_sigma_sec) +
              "″\n";
  }
  return std::string(kUsage) +
         "\n\n"
         "把外业记录簿（附合导线的观测记录）算成附合导线坐标计算表。计算与 traverse-adjust\n"
         "窗口程序用同一套函数、同一计算顺序，坐标与窗口列出的完全相同。每个输出还附有\n"
         "严密平差（最小二乘）的结果：坐标、与近似平差之差、点位中误差、误差椭圆和残差。\n"
         "\n"
         "输入文件（外业记录簿）\n"
         "  UTF-8 文本（可带 BOM），LF 或 CRLF 换行，逗号或制表符分隔；含分隔符或引号的点号\n"
         "  用双引号括起，引号内的引号写两次；# 开头的行是注释，空行跳过。- 表示标准输入。\n"
         "  各行依次为：\n"
         "    start,XA,YA,TA          起始点 A 的纵、横坐标（米）和外方位角 Ta（DDD.MMSS）\n"
         "    end,XB,YB,TB            闭合点 B 的纵、横坐标和外方位角 Tb\n"
         "    station,点号,左角,边长  从 A 到 B 每个测站一行：点号、左角（DDD.MMSS）、\n"
         "                            到下一测站的边长（米）；最后一行（B）没有边长\n"
         "  start、end、station 也可写作 起始点、闭合点、测站。导线点数 N 为测站行数减一，\n"
         "  必须在 1 到 " + GeneralText(1000000) + " 之间。数和角度按窗口程序的规则读取（全角数字、\n"
         "  前后空白、.5 这样的写法都可以）。\n"
         "\n"
         "  例：\n"
         "    # 附合导线 A-P1-P2-B\n"
         "    start,1000,2000,45.3000\n"
         "    end,258.486,1644.722,186.4530\n"
         "    station,A,150.2000,300\n"
         "    station,P1,200.1015,250.5\n"
         "    station,P2,170.4530,280.25\n"
         "    station,B,160.0010\n"
         "\n"
         "选项\n"
         "  -o 输出文件      写出计算结果，格式由扩展名决定，可以给多次：\n"
         "                   .txt 对齐的文本计算表  .csv 每点一行（表头为英文列名，数取最短的\n"
         "                   精确写法）    .json 全部结果    .svg 导线略图\n"
         "                   .html 可打印的网页    .pdf A4 计算表\n"
         "                   不给 -o 时把文本计算表写到标准输出。\n"
         "  --grade 等级     按等级给出限差并判定 合格/超限：\n" +
         grades +
         "                   （fβ容 容许角度闭合差，n 为角数，即 N + 1；K容 容许相对闭合差）\n"
         "  --sigma-angle 秒 严密平差中测角中误差（秒）；默认取 --grade 等级的测角中误差，\n"
         "                   没有 --grade 时为 6″\n"
         "  --sigma-distance A+B\n"
         "                   严密平差中测距中误差：A 毫米 + B 毫米/公里 × 边长（也可写作\n"
         "                   3mm+2ppm），默认 3+2\n"
         "  -h, --help       显示本说明\n"
         "\n"
         "每个输出文件先写到它旁边的临时文件，全部写完后才改名为输出文件：出错时不会留下\n"
         "半个文件，也不会覆盖原有的文件。处理 100000 个以上测站时，若标准错误是终端，\n"
         "显示进度。\n"
         "\n"
         "退出状态\n"
         "  0   成功\n"
         "  2   外业记录簿有错（给出文件、行、列和应有的内容）、计算无法进行（与窗口程序的\n"
         "      提示相同）或输出文件无法写出；这时不写出任何文件\n"
         "  64  命令行用法错误\n";
}

}  // namespace traverse

#include "cli/command_line.h"

#include <algorithm>

#include "adjust/traverse_record.h"
#include "base/number_text.h"
#include "base/run_failure.h"
#include "book/settings.h"
#include "cli/exit_codes.h"
#include "sheet/text_sheet.h"

namespace traverse {
namespace {

// The help's text column: names and value fit before it, else the help
// starts on the next line.
constexpr std::size_t kHelpColumn = 19;

std::string Quoted(const std::string& s) { return QuoteTyped(s); }
std::string Num(double x) { return GeneralText(x); }

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t w = DisplayWidth(text);
  return text + std::string(width > w ? width - w : 1, ' ');
}

// The settings' keys for the book rows' help, wrapped in its column.
std::string SettingKeys(std::string_view Setting::*key) {
  std::string out, line;
  for (const Setting& s : Settings()) {
    const std::string word = std::string(s.*key) + (&s == &Settings().back() ? "" : "、");
    if (!line.empty() && DisplayWidth(line) + DisplayWidth(word) > 48) {
      out += line + "\n" + std::string(28, ' ');
      line.clear();
    }
    line += word;
  }
  return out + line;
}

std::string OutputHelp() {
  std::string help = "写出计算结果，格式由扩展名决定（大小写均可），可以给多次：\n";
  for (const FormatRow& f : FormatTable()) {
    std::string ext = f.extension;
    if (*f.also) ext += " " + std::string(f.also);
    help += "  " + Padded(ext, 11) + f.help + "\n";
  }
  return help + "不给 -o 时把文本计算表写到标准输出。";
}

// A setting of the table as an option: a switch takes no value.
OptionRow OptionOf(const Setting& setting) {
  const std::string name = "--" + std::string(setting.key);
  return {{name}, std::string(setting.value_name), false, setting.help,
          [&setting, name](CommandLine& line, const std::string& value) {
            const bool flag = setting.kind == SettingKind::kSwitch;
            const std::string problem = ApplySetting(setting, flag ? "on" : value, line.options);
            if (!problem.empty()) throw UsageError(name + " 的值" + problem);
          }};
}

std::vector<OptionRow> MakeOptionTable() {
  std::vector<OptionRow> rows = {
      {{"-o", "--output"}, "输出文件", true, OutputHelp(),
       [](CommandLine& line, const std::string& value) {
         if (value.empty()) throw UsageError("选项 -o 的输出文件名为空");
         const std::optional<OutputFormat> format = FormatOfPath(value);
         if (!format) {
           std::string extensions;
           const auto& table = FormatTable();
           for (std::size_t i = 0; i < table.size(); ++i) {
             if (i > 0) extensions += i + 1 == table.size() ? " 或 " : "、";
             extensions += table[i].extension;
           }
           throw UsageError("不认识输出文件 " + Quoted(value) + " 的扩展名：应为 " + extensions);
         }
         line.outputs.push_back(
             {value, *format == OutputFormat::kCassDat && line.cass_utf8 ? OutputFormat::kCassDatUtf8 : *format});
       }},
      {{"--encoding"}, "编码", false,
       "外业记录簿（没有字节顺序标记时）和 CASS 坐标文件（.dat）的编码：utf-8 或\n"
       "gb18030；记录簿默认由全文判定，两种都读得通时按其中的文字定，并给出警告；\n"
       ".dat 默认 gb18030（CASS 在中文 Windows 上读它）",
       [](CommandLine& line, const std::string& value) {
         std::string v = value;
         for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
         if (v == "utf-8" || v == "utf8") {
           line.encoding = "UTF-8";
         } else if (v == "gb18030" || v == "gbk" || v == "gb2312") {
           line.encoding = "GB18030";
         } else {
           throw UsageError("--encoding 的值应为 utf-8 或 gb18030，却是" + Quoted(value));
         }
         line.cass_utf8 = line.encoding == "UTF-8";
         for (Output& o : line.outputs) {
           if (o.format == OutputFormat::kCassDat || o.format == OutputFormat::kCassDatUtf8) {
             o.format = line.cass_utf8 ? OutputFormat::kCassDatUtf8 : OutputFormat::kCassDat;
           }
         }
       }},
  };
  for (const Setting& setting : Settings()) rows.push_back(OptionOf(setting));
  rows.push_back({{"-h", "--help"}, "", false, "显示本说明",
                  [](CommandLine& line, const std::string&) { line.help = true; }});
  return rows;
}

const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : OptionTable()) {
    if (std::find(row.names.begin(), row.names.end(), name) != row.names.end()) return &row;
  }
  return nullptr;
}

}  // namespace

const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = MakeOptionTable();
  return table;
}

DistanceSigma ParseDistanceSigma(const std::string& text) {
  SheetOptions options;
  const std::string problem = ApplySetting(*FindSetting("sigma-distance"), text, options);
  if (!problem.empty()) throw UsageError("--sigma-distance 的值" + problem);
  return *options.sigma_distance;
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
    // "--name=value", "--name value", "-o value", "-ovalue", "-o=value": a
    // file named "=x.csv" is written "./=x.csv".
    std::string name = a, value;
    bool inlineValue = false;
    if (a.rfind("--", 0) == 0) {
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
    } else if (a.size() > 2) {
      name = a.substr(0, 2);
      value = a.substr(a[2] == '=' ? 3 : 2);
      inlineValue = true;
    }
    const OptionRow* option = FindOption(name);
    if (!option) throw UsageError("不认识的选项 " + Quoted(a));
    if (option->value.empty()) {
      if (inlineValue) throw UsageError("选项 " + name + " 不带值，却给了" + Quoted(a));
    } else if (!inlineValue) {
      if (i + 1 >= args.size()) throw UsageError("选项 " + name + " 后面缺少值");
      value = args[++i];
    }
    option->apply(line, value);
  }
  if (line.help) return line;
  if (inputs.empty()) throw UsageError("缺少输入文件（外业记录簿；- 表示标准输入）");
  if (inputs.size() > 1) {
    throw UsageError("只能有一个输入文件，却给了 " + Num(static_cast<double>(inputs.size())) +
                     " 个：" + Quoted(inputs[0]) + "、" + Quoted(inputs[1]) +
                     "（输出文件请用 -o 给出）");
  }
  line.input = inputs[0];
  for (std::size_t i = 0; i < line.outputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (line.outputs[i].path == line.outputs[j].path) {
        throw UsageError("输出文件 " + Quoted(line.outputs[i].path) + " 给了两次");
      }
    }
  }
  return line;
}

std::string UsageLine() {
  std::string usage = "用法：traverse-sheet 输入文件";
  for (const OptionRow& row : OptionTable()) {
    if (row.names.front() == "-h") continue;
    usage += " [" + row.names.front() + (row.value.empty() ? "" : " " + row.value) + "]";
    if (row.repeatable) usage += "...";
  }
  return usage;
}

std::string HelpText() {
  std::string options;
  for (const OptionRow& row : OptionTable()) {
    std::string head = "  ";
    for (std::size_t i = 0; i < row.names.size(); ++i) head += (i ? ", " : "") + row.names[i];
    if (!row.value.empty()) head += " " + row.value;
    const std::string indent(kHelpColumn, ' ');
    if (DisplayWidth(head) < kHelpColumn) {
      options += head + std::string(kHelpColumn - DisplayWidth(head), ' ');
    } else {
      options += head + "\n" + indent;
    }
    for (std::size_t start = 0;;) {
      const std::size_t end = row.help.find('\n', start);
      options += row.help.substr(start, end - start) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
      if (start < row.help.size()) options += indent;
    }
  }
  return UsageLine() +
         "\n\n"
         "把外业记录簿（附合导线的观测记录）算成附合导线坐标计算表。计算与 traverse-adjust\n"
         "窗口程序用同一套函数、同一计算顺序，坐标与窗口列出的完全相同。每个输出还附有\n"
         "严密平差（最小二乘）的结果：坐标、与近似平差之差、点位中误差、误差椭圆和残差。\n"
         "\n"
         "输入文件（外业记录簿）\n"
         "  UTF-8（可带 BOM）、UTF-16 或 GB18030 文本（由全文判定，见 --encoding），LF、CRLF\n"
         "  或 CR 换行；逗号、制表符、分号、全角逗号或空格分隔（由第一行数据定下）。含分隔符\n"
         "  或引号的点号用双引号括起，引号内的引号写两次；第一格以 # 开头的行是注释，空行\n"
         "  跳过。- 表示标准输入。各行为：\n"
         "    start,XA,YA,TA          起始点 A 的纵、横坐标（米）和外方位角 Ta（DDD.MMSS）\n"
         "    end,XB,YB,TB            闭合点 B 的纵、横坐标和外方位角 Tb\n"
         "    station,点号,左角,边长  从 A 到 B 每个测站一行：点号、左角（DDD.MMSS）、\n"
         "                            到下一测站的边长（米）；最后一行（B）没有边长；\n"
         "                            边长之后可再写一格备注\n"
         "    angle,right             （可不写，写在测站行之前）测站记的是右角\n"
         "    grade,一级              （可不写）设置，与同名选项相同：\n"
         "                            " + SettingKeys(&Setting::key) + "\n"
         "                            （" + SettingKeys(&Setting::key_zh) + "）；\n"
         "                            命令行给出的选项优先\n"
         "  高程（可不写）：start、end 行第 5 格为 HA、HB（米）；\n"
         "    dh,起点,终点,高差       一条边的实测高差（米，起点到终点）\n"
         "    trig,起点,终点,竖直角,距离,仪器高,觇标高\n"
         "                            一次三角高程观测；反方向的一行为对向观测；\n"
         "                            测站行边长为空时取这条边三角高程的平距\n"
         "    vertical,zenith|angle   其后各行记天顶距或竖直角（默认竖直角）\n"
         "    distance,horizontal|slope  其后各行记平距或斜距（默认斜距）\n"
         "  依次也可写作 高差、三角高程、竖直角,天顶距|竖直角、距离,平距|斜距；折光系数、\n"
         "  高程等级、归算和高程异常是上面的设置。\n"
         "  start、end、station、angle,right 也可写作 起始点、闭合点、测站、角,右角；start 和\n"
         "  end 可在测站行之前或之后。明显打错的值只给出警告，不改动。\n"
         "  导线点数 N 为测站行数减一，\n"
         "  必须在 1 到 " + Num(static_cast<double>(kMaxPointCount)) +
         " 之间。数和角度按窗口程序的规则读取（全角数字、\n"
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
         "选项（--名称=值 与 --名称 值 相同）\n" +
         options +
         "\n"
         "每个输出文件先写到它旁边的临时文件，全部写完后才改名为输出文件：出错或被中断\n"
         "（Ctrl+C）时不会留下半个文件或临时文件，也不会覆盖原有的文件。输出文件是符号链接\n"
         "时写到它所指的文件，原有文件的权限不变；输出文件就是输入文件时拒绝写出。两个\n"
         "traverse-sheet 同时写同一目录时，后一个等前一个改名完毕。处理 " +
         Num(static_cast<double>(kProgressStations)) +
         " 个以上测站时，若标准错误是终端，\n"
         "显示进度。\n"
         "\n"
         "退出状态\n"
         "  " + Padded(Num(kExitOk), 4) + "成功\n"
         "  " + Padded(Num(kExitFailure), 4) +
         "外业记录簿有错（给出文件、行、列和应有的内容）、计算无法进行（与窗口程序的\n"
         "      提示相同）或输出文件无法写出；这时不写出任何文件\n"
         "  " + Padded(Num(kExitUsage), 4) + "命令行用法错误\n";
}

}  // namespace traverse

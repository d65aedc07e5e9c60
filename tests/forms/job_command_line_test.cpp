// traverse-sheet on a job: the sheets, the 成果表 and the CASS and DXF files
// through the command line, in process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/sheet_main.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

const char* const kJob =
    "project,一号路图根控制\n"
    "known,导1,3456000,512000,45.12\n"
    "known,GP2,3456200,511900\n"
    "traverse,closed\n"
    "start,导1,GP2\n"
    "station,导1,45-00-00,200.004\n"
    "station,P1,90°00′05″,199.996\n"
    "station,P2,89.5950,200.010\n"
    "station,P3,90-00-10,199.990\n"
    "station,导1,90.0000,\n"
    "traverse,unoriented\n"
    "start,P1\n"
    "end,P3\n"
    "station,P1,,150\n"
    "station,Q1,180.0000,132.855\n"
    "station,P3,,\n";

struct SheetRun {
  int status;
  std::string out, err;
};

SheetRun Sheet(std::vector<std::string> args, const std::string& book) {
  std::istringstream in(book);
  std::ostringstream out, err;
  args.insert(args.begin(), "-");
  const int status = SheetMain(args, in, out, err, nullptr, false);
  return {status, out.str(), err.str()};
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class JobCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("forms-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(JobCommandLine, EachTraverseHasItsTitledSheetThenTheControlTable) {
  const SheetRun r = Sheet({"--grade", "mapping"}, kJob);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::size_t closed = r.out.find("闭合导线坐标计算表");
  const std::size_t unoriented = r.out.find("无定向附合导线坐标计算表");
  const std::size_t table = r.out.find("控制点成果表");
  ASSERT_NE(closed, std::string::npos);
  ASSERT_NE(unoriented, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  EXPECT_LT(closed, unoriented);
  EXPECT_LT(unoriented, table);
  EXPECT_THAT(r.out, HasSubstr("工程名称：一号路图根控制"));
  EXPECT_THAT(r.out, HasSubstr("检查者：________"));  // a blank to sign
  EXPECT_THAT(r.out, HasSubstr("（左角，内角，n = 4）"));
  EXPECT_THAT(r.out, HasSubstr("缩放系数 m"));
  EXPECT_THAT(r.out, HasSubstr("坐标反算 导1→GP2"));
}

TEST_F(JobCommandLine, CassDxfJsonAndCsvFiles) {
  const SheetRun r = Sheet({"-o", Path("job.dat"), "-o", Path("u.json"), "-o", Path("cp.csv"), "-o",
                       Path("sketch.dxf")},
                      kJob);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string dat = Slurp(dir_ / "job.dat");
  EXPECT_EQ(dat.substr(0, dat.find("\r\n") + 2), "\xB5\xBC" "1,,512000.000,3456000.000,45.120\r\n");
  EXPECT_THAT(dat, HasSubstr("\r\nQ1,,"));
  const nlohmann::json json = nlohmann::json::parse(Slurp(dir_ / "u.json"));
  ASSERT_EQ(json["traverses"].size(), 2u);
  EXPECT_EQ(json["traverses"][0]["form"], "closed");
  EXPECT_EQ(json["traverses"][0]["summary"]["angles"], "interior");
  EXPECT_EQ(json["traverses"][1]["form"], "unoriented");
  EXPECT_EQ(json["control_points"].size(), 6u);
  EXPECT_EQ(json["header"]["project"], "一号路图根控制");
  const std::string csv = Slurp(dir_ / "cp.csv");
  EXPECT_THAT(csv, HasSubstr("name,x,y,h,grade,traverse,remark\r\n导1,3456000,512000,45.12,,,已知点\r\n"));
  EXPECT_THAT(Slurp(dir_ / "sketch.dxf"), HasSubstr("POLYLINE"));

  const SheetRun utf8 = Sheet({"-o", Path("u.dat"), "--encoding", "utf-8"}, kJob);
  ASSERT_EQ(utf8.status, kExitOk) << utf8.err;
  EXPECT_THAT(Slurp(dir_ / "u.dat"), ::testing::StartsWith("导1,,512000.000,"));
}

TEST_F(JobCommandLine, APdfWithoutItsWriterIsRefusedAndNothingIsWritten) {
  const SheetRun r = Sheet({"-o", Path("a.txt"), "-o", Path("b.pdf")}, kJob);
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_THAT(r.err, HasSubstr("b.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.txt"));
  EXPECT_EQ(Sheet({"--encoding", "big5"}, kJob).status, kExitUsage);
}

TEST_F(JobCommandLine, TodaysBookWritesItsCassFileWithAAndBKnown) {
  const SheetRun r = Sheet({"-o", Path("t.dat")},
                      "start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\n"
                      "station,A,150.2000,300\nstation,P1,200.1015,250.5\n"
                      "station,P2,170.4530,280.25\nstation,B,160.0010\n");
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string dat = Slurp(dir_ / "t.dat");
  EXPECT_THAT(dat, ::testing::StartsWith("A,,2000.000,1000.000,\r\n"));
  EXPECT_THAT(dat, ::testing::EndsWith("B,,1644.722,258.486,\r\n"));

  // With heights, each point's as the 高程计算表 prints it.
  const SheetRun h = Sheet({"-o", Path("h.dat")},
                           "start,1000,2000,45.3000,10\nend,258.486,1644.722,186.4530,12\n"
                           "station,A,150.2000,300\nstation,P1,200.1015,250.5\n"
                           "station,P2,170.4530,280.25\nstation,B,160.0010\n"
                           "dh,A,P1,0.5\ndh,P1,P2,0.7\ndh,P2,B,0.8\n");
  ASSERT_EQ(h.status, kExitOk) << h.err;
  const std::string heights = Slurp(dir_ / "h.dat");
  EXPECT_THAT(heights, ::testing::StartsWith("A,,2000.000,1000.000,10.000\r\n"));
  EXPECT_THAT(heights, HasSubstr(",11.200\r\n"));
  EXPECT_THAT(heights, ::testing::EndsWith("B,,1644.722,258.486,12.000\r\n"));
}

}  // namespace
}  // namespace traverse

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "book/control_table.h"
#include "sheet/cass_dat.h"
#include "sheet/dxf_sketch.h"

namespace traverse {
namespace {

using ::testing::HasSubstr;

KnownPointTable Known() {
  KnownPointTable t;
  t.Add({"GP1", 3456789.123, 512345.678, 45.25, 2});
  t.Add({"GP2", 3456000.5, 512999.0, std::nullopt, 3});
  return t;
}

TEST(ControlTable, KnownPointsFirstThenEachComputedPointOnce) {
  // A closed traverse back to GP1, then an open one from its P2.
  const std::vector<ComputedPoints> traverses = {
      {"导线 1", "图根", {"GP1", "P1", "P2", "GP1"}, {3456789.123, 3456800, 3456810, 3456789.123},
       {512345.678, 512400, 512450, 512345.678}, {}},
      {"导线 2", "图根", {"P2", "Z1"}, {3456810.0001, 3456900}, {512450, 512500}, {}},
  };
  const std::vector<ControlPointRow> rows = BuildControlTable(Known(), traverses);
  ASSERT_EQ(rows.size(), 5u);
  const char* names[] = {"GP1", "GP2", "P1", "P2", "Z1"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i].name, names[i]);
  EXPECT_EQ(rows[0].remark, kKnownPointRemark);
  EXPECT_EQ(rows[0].h, 45.25);
  EXPECT_FALSE(rows[1].h.has_value());
  EXPECT_EQ(rows[3].x, 3456810) << "the first traverse that computed a point keeps it";
  EXPECT_EQ(rows[3].traverse, "导线 1");
  EXPECT_EQ(rows[4].traverse, "导线 2");
  EXPECT_EQ(rows[4].grade, "图根");
}

std::vector<ControlPointRow> Rows() {
  return {{"导1", 3456789.1234, 512345.6786, 45.2504, "", "", kKnownPointRemark},
          {"P2", 3456000.5, 512999.0, std::nullopt, "图根", "导线 1", ""}};
}

TEST(CassFile, EastBeforeNorthCodeEmptyInGb18030OrUtf8) {
  std::ostringstream gb;
  WriteCassDat(Rows(), gb);
  // 导 is B5 BC in GB18030; millimetres; H empty where unknown; CRLF.
  EXPECT_EQ(gb.str(),
            "\xB5\xBC" "1,,512345.679,3456789.123,45.250\r\n"
            "P2,,512999.000,3456000.500,\r\n");
  std::ostringstream utf8;
  WriteCassDat(Rows(), utf8, CassEncoding::kUtf8);
  EXPECT_EQ(utf8.str(), "导1,,512345.679,3456789.123,45.250\r\nP2,,512999.000,3456000.500,\r\n");
}

TEST(CassFile, ANameThatWouldBreakTheColumnsIsRefused) {
  for (const char* name : {"P,1", "P\n1", "P\r1"}) {
    std::vector<ControlPointRow> rows = Rows();
    rows[1].name = name;
    std::ostringstream out;
    EXPECT_THAT([&] { WriteCassDat(rows, out); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("错列")));
  }
}

nlohmann::json ReadBack(const std::string& dxf) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("forms-dxf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".dxf");
  { std::ofstream(path, std::ios::binary) << dxf; }
  const std::string command = std::string("/usr/bin/python3 ") + TRAVERSE_DXF_READER + " " + path.string();
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buf[4096];
  std::size_t got = 0;
  while (pipe && (got = fread(buf, 1, sizeof buf, pipe.get())) > 0) text.append(buf, got);
  std::filesystem::remove(path);
  return nlohmann::json::parse(text);  // a reader that failed leaves no JSON: the test fails here
}

TEST(DxfSketch, ADxfReaderSeesTheTraversesPointsAndNames) {
  DxfSketch sketch;
  const DxfPoint gp1{"GP1", 3456789.123, 512345.678, true};
  const DxfPoint p1{"导线点𠀀1", 3456801.0000001, 512400.25, false};  // a character beyond the BMP too
  const DxfPoint p2{"P2", 3456810, 512450, false};
  sketch.traverses.push_back({{gp1, p1, p2}, true});
  sketch.points = {gp1, p1, p2};
  std::ostringstream out;
  WriteDxfSketch(sketch, out);
  // 点 in GBK; the character beyond GBK as its escape, which CAD decodes.
  EXPECT_THAT(out.str(), HasSubstr("\xB5\xE3\\U+D840\\U+DC001"));

  const nlohmann::json dxf = ReadBack(out.str());
  EXPECT_THAT(dxf["layers"].get<std::vector<std::string>>(), ::testing::IsSupersetOf({"TRAVERSE", "POINTS", "NAMES"}));
  // The traverse (closed) and the known point's triangle.
  ASSERT_EQ(dxf["polylines"].size(), 2u);
  const nlohmann::json& line = dxf["polylines"][0];
  EXPECT_EQ(line["layer"], "TRAVERSE");
  EXPECT_TRUE(line["closed"].get<bool>());
  ASSERT_EQ(line["vertices"].size(), 3u);
  // East first, north second, every digit kept.
  EXPECT_EQ(line["vertices"][1][0].get<double>(), 512400.25);
  EXPECT_EQ(line["vertices"][1][1].get<double>(), 3456801.0000001);
  EXPECT_EQ(dxf["polylines"][1]["layer"], "POINTS");
  ASSERT_EQ(dxf["points"].size(), 3u);
  EXPECT_EQ(dxf["points"][0]["at"][1].get<double>(), 3456789.123);
  std::vector<std::string> names;
  for (const auto& t : dxf["texts"]) names.push_back(t["text"]);
  EXPECT_THAT(names, ::testing::ElementsAre("GP1", "导线点\\U+D840\\U+DC001", "P2"));
}

}  // namespace
}  // namespace traverse

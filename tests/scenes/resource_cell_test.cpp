// Cells of a resource sheet as scene items.
#include <climits>
#include <string>

#include <unistd.h>

#include "data/files.h"
#include "graphics/resources.h"
#include "tests/scenes/scene_fixture.h"
#include "tests/fixtures/temp_folder.h"

namespace {

struct ResourceCellTest : SceneFixture {
  TempFolder folder;
  int sheet = -1;
  void SetUp() override {
    SetUpMode(2);  // 32 bits
    folder.Enter();
    // A sheet of 4 x 2 cells of 16 x 8, each cell one colour: red for cell 0, then green steps.
    std::string cmd = "convert -size 64x16 xc:black";
    for (int c = 0; c < 8; ++c) {
      int x = (c % 4) * 16, y = (c / 4) * 8;
      cmd += " -fill 'rgb(" + std::to_string(10 + c) + ",100,200)' -draw 'rectangle " + std::to_string(x) + "," +
             std::to_string(y) + " " + std::to_string(x + 15) + "," + std::to_string(y + 7) + "'";
    }
    cmd += " BMP3:sheet.bmp";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ResetGameFolderCache();
    InitResourceList();
    sheet = LoadResource("sheet.bmp");
    ASSERT_GT(sheet, 0);
  }
  void TearDown() override {
    SceneFixture::TearDown();
    FreeResourceList();
    ResetGameFolderCache();
  }
  static uint32_t Red(const Picture& p) { return (reinterpret_cast<const uint32_t*>(p.pixels)[0] >> 16) & 0xFF; }
};

TEST_F(ResourceCellTest, TileCornerAndRefusals) {
  ProcessAttributes at;
  at.resource = sheet;
  at.w = 16;
  at.h = 8;
  at.tile = 6;  // column 2, row 1
  SceneItem* it = AddResourcePictureWith(screen, &at, 30);
  ASSERT_NE(it, nullptr);
  EXPECT_STREQ(it->name, ("resource " + std::to_string(sheet)).c_str());
  EXPECT_EQ(it->picture.width, 16);
  EXPECT_EQ(it->picture.height, 8);
  EXPECT_EQ(Red(it->picture), 16u);
  // A corner outside the sheet is reported and taken as 0, 0.
  ResetDiagnostics();
  at.tile = 0;
  at.x = 200;
  SceneItem* corner = AddResourcePictureWith(screen, &at, 30);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(Red(corner->picture), 10u);
  EXPECT_EQ(GetErrorRingIndex(), 1);
  // An unknown resource and a cell without size are refused with a report.
  at.x = 0;
  at.resource = 77;
  EXPECT_EQ(AddResourcePictureWith(screen, &at, 30), nullptr);
  at.resource = sheet;
  at.w = 0;
  EXPECT_EQ(AddResourcePictureWith(screen, &at, 30), nullptr);
  EXPECT_EQ(GetErrorRingIndex(), 3);
}

}  // namespace

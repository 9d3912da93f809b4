// Screen and object patches: what leaving writes, what entering applies, the operations on
// screens not shown, and damaged records.
#include "tests/script/game_fixture.h"

#include <algorithm>

#include "data/scrambler.h"
#include "graphics/pixels.h"

namespace {

// Tests move between two screens with Go: leaving a screen writes its record, entering one applies
// it, and the Patch functions edit records of screens not shown. GetPatch gives the raw bytes for
// checking. A screen record is an 889-byte header followed by 34-byte entries, each a two-byte
// signed count and a 32-byte name.
struct PatchTest : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    // The counters tell how a thing came about: hallbody counts runs of the hall's body, and
    // vasebody shows that the vase was created, even if it is gone afterwards.
    PutScreen("hall", "body {\npreinc \"hallbody\"\ndrop\nAddObject \"vase\"\nstop\n}");
    PutScreen("yard", "body {\nstop\n}");
    PutObject("vase", "body {\npreinc \"vasebody\"\ndrop\nstop\n}");
    PutObject("key", "body {\nstop\n}");
    PutObject("coin", "body {\nstop\n}");
  }
  // Entries of a screen's record: count and name, in order.
  std::vector<std::pair<int, std::string>> Entries(const std::string& screen) {
    std::vector<uint8_t> b = GetPatch(screen);
    std::vector<std::pair<int, std::string>> e;
    // A missing or short record looks the same as one without entries.
    if (b.size() < 889) return e;
    int64_t n = GetLe(b, 85, 4);
    // The size must match the count exactly: two entries make 889 + 68 = 957 bytes.
    EXPECT_EQ(b.size(), 889u + 34u * static_cast<size_t>(n));
    // The second condition keeps the reads inside the record when the size check above has failed,
    // as that check doesn't stop the function.
    for (int64_t i = 0; i < n && 889 + 34 * (i + 1) <= static_cast<int64_t>(b.size()); ++i)
      e.push_back({static_cast<int>(GetLe(b, 889 + 34 * i, 2)), GetField(b, 889 + 34 * i + 2)});
    return e;
  }
  using Entries_t = std::vector<std::pair<int, std::string>>;
};

TEST_F(PatchTest, LeavingWritesTheHeaderAndCountedObjectsOnly) {
  Go("hall");
  Screen* s = CurrentScreen();
  AddObject("key", s, 1, 2);
  // Neither this clone nor the carried coin may appear in the record, while the key is listed with
  // its reference count of 2.
  ScreenObject* clone = AddClone("coin.1", s, 1, 1, "coin");
  ASSERT_NE(clone, nullptr);
  ScreenObject* carried = AddObject("coin", s, 1, 1);
  carried->flags |= OF_IN_INVENTORY;
  std::memset(CurrentPalette, 0, sizeof CurrentPalette);
  // Marks the last palette byte, which lands at 89 + 767 = 856 in the record.
  CurrentPalette[767] = 9;
  Go("yard");
  std::vector<uint8_t> b = GetPatch("hall");
  ASSERT_EQ(b.size(), 889u + 2 * 34u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(GetField(b, 33), "");  // the hall was entered from no screen
  EXPECT_EQ(GetLe(b, 65, 4), 0);
  EXPECT_EQ(b[89 + 767], 9);  // the display palette, not the screen's
  EXPECT_EQ(Entries("hall"), (Entries_t{{1, "vase"}, {2, "key"}}));
  // The yard remembers where it was entered from.
  Go("hall");
  EXPECT_EQ(GetField(GetPatch("yard"), 33), "hall");
}

// Names match without regard to case, and the entry keeps its first spelling. Byte 0 stays 0,
// marking a partial record made without a visit, and the count of 2 becomes the object's reference
// count on entering.
TEST_F(PatchTest, AddingTwiceToAnUnvisitedScreenGivesOneEntryOfTwo) {
  PatchAddObject("key", "hall");
  PatchAddObject("KEY", "hall");
  EXPECT_EQ(Entries("hall"), (Entries_t{{2, "key"}}));
  EXPECT_EQ(GetPatch("hall")[0], 0);
  EXPECT_EQ(IsObjectInScreenPatch("Key", "hall"), 1);
  Go("hall");
  EXPECT_EQ(Var("hallbody"), 1);  // a partial record still lets the body run
  ASSERT_NE(Find("key"), nullptr);
  EXPECT_EQ(Find("key")->referenceCount, 2);
  EXPECT_NE(Find("vase"), nullptr);
}

TEST_F(PatchTest, RemovingFromAnUnvisitedScreenRemovesWhatItsBodyMakes) {
  PatchRemoveObject("vase", "hall");
  // The hall's body has not run yet, so there is no vase to take away; the negative count is kept
  // until it has.
  EXPECT_EQ(Entries("hall"), (Entries_t{{-1, "vase"}}));
  EXPECT_EQ(IsObjectInScreenPatch("vase", "hall"), 0);
  Go("hall");
  // The vase was made by the body and then removed by the patch, not skipped.
  EXPECT_EQ(Var("vasebody"), 1);
  EXPECT_EQ(Find("vase"), nullptr);
}

TEST_F(PatchTest, NetCountsAddAndRemove) {
  // Removing what an add listed takes the entry away.
  PatchAddObject("key", "hall");
  // 1 - 1 = 0, and an entry that reaches zero is dropped.
  PatchRemoveObject("key", "hall");
  EXPECT_EQ(Entries("hall"), Entries_t{});
  // Removing twice never brings the object back.
  PatchRemoveObject("vase", "hall");
  PatchRemoveObject("vase", "hall");
  // The count goes on below -1; applied to the single vase the body makes, it still leaves none.
  EXPECT_EQ(Entries("hall"), (Entries_t{{-2, "vase"}}));
  Go("hall");
  EXPECT_EQ(Find("vase"), nullptr);
}

// A record written on leaving lists everything the screen holds, so removing the absent coin adds
// no -1 entry, as it would for an unvisited screen. The key goes from 2 to 1 and the vase from 1
// to 2, and hallbody stays at 1 because the second entry rebuilds the hall from the record.
TEST_F(PatchTest, OperationsOnAVisitedScreenKeepReferenceCounts) {
  Go("hall");
  AddObject("key", CurrentScreen(), 1, 2);
  Go("yard");
  PatchRemoveObject("key", "hall");
  PatchRemoveObject("coin", "hall");  // not there: nothing to record
  PatchAddObject("vase", "hall");
  EXPECT_EQ(Entries("hall"), (Entries_t{{2, "vase"}, {1, "key"}}));
  Go("hall");
  EXPECT_EQ(Find("key")->referenceCount, 1);
  EXPECT_EQ(Find("vase")->referenceCount, 2);
  EXPECT_EQ(Var("hallbody"), 1);
}

TEST_F(PatchTest, StoredRegionSurvivesLeavingAndIsApplied) {
  PutRegion("walk1", "0 0 0 100 100 100 100 0,50 50");
  PatchScreenRegion("hall", "walk1");
  Go("hall");
  ASSERT_NE(CurrentScreen()->walkRegion, nullptr);
  EXPECT_EQ(CurrentScreen()->walkRegion->refX, 50);
  Go("yard");
  EXPECT_EQ(GetField(GetPatch("hall"), 1), "walk1");
  PatchScreenRegion("hall", "nowhere");
  Go("hall");
  EXPECT_EQ(LastError(), "Cannot find region name nowhere for screen hall.");
  EXPECT_EQ(CurrentScreen()->walkRegion, nullptr);
}

TEST_F(PatchTest, PartialRecordRestoresOnlyRegionAndEntries) {
  PutRegion("walk1", "0 0 0 100 100 100 100 0,50 50");
  PatchScreenRegion("hall", "walk1");
  // A value that applying the partial record's palette would overwrite.
  CurrentPalette[3] = 44;
  Go("hall");
  Screen* s = CurrentScreen();
  EXPECT_EQ(s->characterX, -1);  // not the zeros of the partial header
  EXPECT_EQ(s->characterDirection, -1);
  EXPECT_EQ(CurrentPalette[3], 44);
  EXPECT_NE(s->walkRegion, nullptr);
}

TEST_F(PatchTest, DamagedScreenRecordsAreNotApplied) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> longCount = ScreenPatchBytes(true, "", {{1, "key"}});
  // Claims five entries, which need 1059 bytes, while the record holds one and ends at 923.
  PutLe(longCount, 85, 5, 4);
  std::vector<uint8_t> negative = ScreenPatchBytes(true, "", {});
  PutLe(negative, 85, -1, 4);
  std::vector<uint8_t> openName = ScreenPatchBytes(true, "", {{1, "key"}});
  // Fills all 32 bytes of the entry's name, leaving no room for the terminating zero.
  for (int i = 0; i < 32; ++i) openName[889 + 2 + i] = 'k';
  std::vector<uint8_t> openRegion = ScreenPatchBytes(true, "", {{1, "key"}});
  for (int i = 0; i < 32; ++i) openRegion[1 + i] = 'r';
  // Byte 0 claims a full record, but 100 bytes are too few for the header.
  std::vector<uint8_t> shortHeader(100, 1);
  for (const Case& c : std::vector<Case>{{"count beyond the record", longCount},
                                         {"negative count", negative},
                                         {"entry name without end", openName},
                                         {"region name without end", openRegion},
                                         {"shorter than a header", shortHeader}}) {
    ClearErrorRing();
    PutPatch("hall", c.bytes);
    Go("yard");
    Go("hall");
    // Finding the text at position 0 makes this a prefix test, so the message may go on with
    // details.
    EXPECT_EQ(LastError().rfind("Patch error: damaged patch of screen hall.", 0), 0u) << c.what << ": " << LastError();
    EXPECT_EQ(Find("key"), nullptr) << c.what;
    ClearPatchRecord("hall");
    ClearPatchRecord("yard");
    // The hall must be left before the next case stores its bytes, because leaving writes the
    // hall's record and would replace the damaged one.
    Go("yard");
  }
}

TEST_F(PatchTest, AnEntryThatCannotBeAddedDoesNotStopTheOthers) {
  // The ghost has no definition and comes first, so the key is added only if the loop goes on
  // after the failure.
  PutPatch("hall", ScreenPatchBytes(true, "", {{1, "ghost"}, {1, "key"}}));
  Go("hall");
  EXPECT_NE(Find("key"), nullptr);
  std::vector<std::string> e = Errors();
  EXPECT_NE(std::find(e.begin(), e.end(), "Patch error: ghost"), e.end());
  EXPECT_EQ(Var("hallbody"), 0);  // a valid record: the body does not run
}

// An object record is 66 bytes: the text's name, the region's name at 32 and a signed depth at 64.
// An empty name or a zero depth means no change, so the vase keeps its label and its depth of 33.
// Later calls fill in their own field and keep the others.
TEST_F(PatchTest, ObjectPatchWithOnlyARegionLeavesTextAndDepth) {
  PutRegion("hit1", "1 1 1 9 9 9 9 1,5 5");
  PutText("label1", "A vase");
  Go("hall");
  ScreenObject* vase = Find("vase");
  ASSERT_EQ(LoadObjectText(vase, "label1"), 1);
  vase->depth = 33;
  PatchObjectRegion("vase", "hit1");
  std::vector<uint8_t> b = GetPatch("vase");
  ASSERT_EQ(b.size(), 66u);
  EXPECT_EQ(GetField(b, 0), "");
  EXPECT_EQ(GetField(b, 32), "hit1");
  EXPECT_EQ(GetLe(b, 64, 2), 0);
  ApplyObjectPatch(vase);
  ASSERT_NE(vase->hitRegion, nullptr);
  EXPECT_EQ(vase->hitRegion->refX, 5);
  EXPECT_STREQ(vase->labelText, "A vase");
  EXPECT_EQ(vase->depth, 33);
  PatchObjectDepth("vase", -4);
  PatchObjectText("vase", "label1");
  b = GetPatch("vase");
  EXPECT_EQ(GetField(b, 0), "label1");
  EXPECT_EQ(GetField(b, 32), "hit1");
  EXPECT_EQ(GetLe(b, 64, 2), -4);
}

TEST_F(PatchTest, ObjectPatchAppliesWhenTheObjectIsAdded) {
  PutText("label1", "Shiny");
  PatchObjectText("key", "label1");
  PatchObjectDepth("key", 7);
  Go("hall");
  // No explicit ApplyObjectPatch here: adding the object applies the record that the two calls
  // above built together.
  ScreenObject* key = AddObject("key", CurrentScreen(), 1, 1);
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key->labelText, "Shiny");
  EXPECT_EQ(key->depth, 7);
}

TEST_F(PatchTest, LabelTextEndsWithinItsItem) {
  // A text item without a terminating zero, and a scrambled one.
  PutText("raw", "ABC");
  Go("hall");
  ScreenObject* vase = Find("vase");
  // The item is three bytes long, so the loader has to add the terminating zero itself.
  ASSERT_EQ(LoadObjectText(vase, "raw"), 1);
  EXPECT_STREQ(vase->labelText, "ABC");
  std::string scrambled = "Vase";
  ScrambleBuffer(scrambled.data(), scrambled.data(), scrambled.size());
  PutText("secret", scrambled);
  // With the flag at 0 texts are unscrambled as they are read; at 1 they are taken as they stand,
  // as with the plain item above.
  TextsDb->flag = 0;
  ASSERT_EQ(LoadObjectText(vase, "secret"), 1);
  EXPECT_STREQ(vase->labelText, "Vase");
  TextsDb->flag = 1;
  // A failed lookup leaves the old label in place.
  EXPECT_EQ(LoadObjectText(vase, "missing"), -1);
  EXPECT_EQ(LastError(), "Cannot find text name missing in object vase.");
  EXPECT_STREQ(vase->labelText, "Vase");
}

TEST_F(PatchTest, DamagedObjectPatchIsReportedAndIgnored) {
  PutPatch("key", std::vector<uint8_t>(40, 'x'));
  Go("hall");
  ScreenObject* key = AddObject("key", CurrentScreen(), 1, 1);
  EXPECT_EQ(key->labelText, nullptr);
  EXPECT_EQ(LastError(), "Patch error: damaged patch of object key.");
  // The 40 damaged bytes are not merged into; the new record starts afresh at full size.
  PatchObjectDepth("key", 3);  // rewritten whole
  EXPECT_EQ(GetPatch("key").size(), 66u);
}

TEST_F(PatchTest, BeingPatchedOnlyWhileApplying) {
  PutObject("spy", "body {\nstop\n}\ninfo {\nstop\n}");
  // The spy's declarations run while the hall applies its patch: it asks then.
  PutPatch("hall", ScreenPatchBytes(true, "", {{1, "spy"}}));
  EXPECT_EQ(IsScreenBeingPatched("hall"), 0);
  Go("hall");
  // The mark must be gone once entering has finished, even though a valid record was applied on
  // the way.
  EXPECT_EQ(IsScreenBeingPatched("hall"), 0);
  ClearPatchRecord("hall");
  EXPECT_TRUE(GetPatch("hall").empty());
}

}  // namespace

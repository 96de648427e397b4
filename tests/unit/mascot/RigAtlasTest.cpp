// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoRig.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace dorvo {
namespace {

// Pictures served by name, as the program's resources would be.
ArtworkSource sourceOf(std::map<std::string, RgbaImage> pictures) {
    return [pictures = std::move(pictures)](std::string_view name) -> std::optional<RgbaImage> {
        const auto found = pictures.find(std::string(name));
        if (found == pictures.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

void paint(RgbaImage& image, PixelRect rect, std::uint8_t alpha = 255, std::uint8_t red = 200) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            image.setPixel(x, y, red, 10, 20, alpha);
        }
    }
}

struct CellSizeCase {
    int width;
    int height;
    int cellWidth;
    int cellHeight;
};

class RigAtlasCellSize : public ::testing::TestWithParam<CellSizeCase> {};

TEST_P(RigAtlasCellSize, CellsAreWholeThirdsAndHalvesAndTransparentCellsKeepTheirSize) {
    const CellSizeCase c = GetParam();
    const DorvoRig rig = DorvoRig::build(sourceOf({{"DorvoRig", RgbaImage(c.width, c.height)}}));
    ASSERT_EQ(rig.parts.size(), 6u);
    for (const RgbaImage& part : rig.parts) {
        EXPECT_EQ(part.width(), c.cellWidth);
        EXPECT_EQ(part.height(), c.cellHeight);
    }
    ASSERT_EQ(rig.boots.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Atlas, RigAtlasCellSize,
                         ::testing::Values(CellSizeCase{600, 400, 200, 200}, CellSizeCase{601, 401, 200, 200},
                                           CellSizeCase{602, 403, 200, 201}));

struct TrimCase {
    const char* name;
    PixelRect drawn;   // opaque pixels in a 40 × 30 cell
    PixelRect trimmed; // expected trim rectangle: the size counts the margin on both sides even where the
                       // origin is held at the cell's edge
};

class RigAtlasTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(RigAtlasTrim, TrimKeepsATwoPixelMarginInsideTheCell) {
    const TrimCase c = GetParam();
    RgbaImage cell(40, 30);
    paint(cell, c.drawn);
    EXPECT_EQ(DorvoRig::trimRect(cell), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(Atlas, RigAtlasTrim,
                         ::testing::Values(TrimCase{"inside", {10, 5, 6, 4}, {8, 3, 10, 8}},
                                           TrimCase{"nearTheEdge", {1, 1, 3, 3}, {0, 0, 7, 7}},
                                           TrimCase{"topLeftCorner", {0, 0, 1, 1}, {0, 0, 5, 5}},
                                           TrimCase{"bottomRightCorner", {39, 29, 1, 1}, {37, 27, 3, 3}},
                                           TrimCase{"wholeCell", {0, 0, 40, 30}, {0, 0, 40, 30}},
                                           TrimCase{"nothing", {0, 0, 0, 0}, {0, 0, 40, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RigAtlas, OnlyAlphaAbove16CountsForTheTrim) {
    RgbaImage cell(20, 20);
    paint(cell, {2, 2, 3, 3}, 16);
    paint(cell, {10, 12, 1, 1}, 17);
    EXPECT_EQ(DorvoRig::trimRect(cell), (PixelRect{8, 10, 5, 5}));
}

// An atlas of 3 × 2 cells of 20 × 30 pixels with a mark in each cell and a face variant whose first cell differs.
class RigAtlasCutting : public ::testing::Test {
protected:
    RgbaImage atlas{60, 60};
    RgbaImage face{20, 30};

    void SetUp() override {
        paint(atlas, {4, 6, 10, 12});                // cell 0: trimmed to (2, 4, 14, 16)
        paint(atlas, {20 + 3, 30, 14, 30}, 255, 50); // cell 4: trimmed to (1, 0, 18, 30)
        paint(atlas, {40, 30, 20, 30}, 255, 90);     // cell 5: the whole cell
        paint(face, {0, 0, 20, 30}, 255, 120);
        face.setPixel(2, 4, 7, 7, 7, 255); // the first pixel of cell 0's trim rectangle
    }
};

TEST_F(RigAtlasCutting, PartsAreTrimmedCellsAndFacesAreCutToCellZerosTrim) {
    const DorvoRig rig = DorvoRig::build(sourceOf({{"DorvoRig", atlas}, {"DorvoFaceClean", face}}));
    ASSERT_EQ(rig.parts.size(), 6u);
    EXPECT_EQ(rig.parts[0].width(), 14);
    EXPECT_EQ(rig.parts[0].height(), 16);
    // Cells 1 to 3 are transparent and stay whole.
    EXPECT_EQ(rig.parts[3].width(), 20);
    EXPECT_EQ(rig.parts[3].height(), 30);

    ASSERT_TRUE(rig.neutralBody.has_value());
    EXPECT_EQ(rig.neutralBody->width(), 14);
    EXPECT_EQ(rig.neutralBody->height(), 16);
    EXPECT_EQ(rig.neutralBody->data()[0], 7); // lined up with cell 0's trim
    EXPECT_FALSE(rig.expressionBody.has_value());
}

TEST_F(RigAtlasCutting, BootsAreTheLower51PercentOfTheLastTwoParts) {
    const DorvoRig rig = DorvoRig::build(sourceOf({{"DorvoRig", atlas}}));
    ASSERT_EQ(rig.parts.size(), 6u);
    ASSERT_EQ(rig.boots.size(), 2u);
    // Cell 5 stays 20 × 30: the boot starts at row floor(0.49 · 30) = 14 and runs to the bottom.
    EXPECT_EQ(rig.boots[1].width(), 20);
    EXPECT_EQ(rig.boots[1].height(), 16);
    // Cell 4's leg is cut to 18 × 30 by its trim before the boot is taken.
    EXPECT_EQ(rig.boots[0].width(), 18);
    EXPECT_EQ(rig.boots[0].height(), 16);
}

TEST(RigAtlas, MissingOrUnusableAtlasGivesAnEmptyRig) {
    RgbaImage face(20, 30);
    paint(face, {0, 0, 20, 30});
    const DorvoRig missing = DorvoRig::build(sourceOf({{"DorvoFaceClean", face}, {"DorvoExpression", face}}));
    EXPECT_TRUE(missing.parts.empty());
    EXPECT_TRUE(missing.boots.empty());
    EXPECT_FALSE(missing.neutralBody.has_value());
    EXPECT_FALSE(missing.expressionBody.has_value());

    // Too small to hold a cell: no parts, no boots, no faces.
    const DorvoRig tiny = DorvoRig::build(sourceOf({{"DorvoRig", RgbaImage(2, 1)}, {"DorvoFaceClean", face}}));
    EXPECT_TRUE(tiny.parts.empty());
    EXPECT_TRUE(tiny.boots.empty());
    EXPECT_FALSE(tiny.neutralBody.has_value());

    EXPECT_TRUE(DorvoRig::build(ArtworkSource{}).parts.empty());
}

TEST(RigAtlas, FaceSmallerThanACellGivesNoFace) {
    const DorvoRig rig =
        DorvoRig::build(sourceOf({{"DorvoRig", RgbaImage(60, 60)}, {"DorvoExpression", RgbaImage(10, 10)}}));
    EXPECT_EQ(rig.parts.size(), 6u);
    EXPECT_FALSE(rig.expressionBody.has_value());
}

} // namespace
} // namespace dorvo

namespace dorvo {
namespace {

// The program's rig is cut once and shared; released while the panel is closed, it goes with its last holder
// and is cut again from the same pictures when the panel is made again.
TEST(SharedRig, IsCutOnceKeptByItsHoldersAndCutAgainAfterRelease) {
    // Static: the program's source outlives the test.
    static int atlasReads = 0;
    DorvoRig::setSharedSource([](std::string_view name) -> std::optional<RgbaImage> {
        if (name == "DorvoRig") {
            ++atlasReads;
        }
        return std::nullopt;
    });
    std::shared_ptr<const DorvoRig> panel = DorvoRig::shared();
    EXPECT_EQ(DorvoRig::shared(), panel);
    EXPECT_EQ(atlasReads, 1);

    // Released while a view still draws with it: the view keeps it, and a new user gets the same one.
    DorvoRig::releaseShared();
    EXPECT_EQ(DorvoRig::shared(), panel);
    EXPECT_EQ(atlasReads, 1);

    // Released with no holder left: the memory goes, and the next user has it cut again.
    std::weak_ptr<const DorvoRig> old = panel;
    DorvoRig::releaseShared();
    panel.reset();
    EXPECT_TRUE(old.expired());
    EXPECT_NE(DorvoRig::shared(), nullptr);
    EXPECT_EQ(atlasReads, 2);
    DorvoRig::releaseShared();
}

} // namespace
} // namespace dorvo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/MascotFrame.h"

#include "mascot/DanceCycle.h"
#include "mascot/DorvoRig.h"
#include "mascot/SmokeCycle.h"
#include "mascot/qt/QtArtwork.h"

#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

const DorvoRig& rig() {
    static const DorvoRig shared =
        DorvoRig::build(DorvoRig::files(std::filesystem::path(DORVO_SOURCE_DIR) / "resources", decodePngWithQt));
    return shared;
}

class MascotFrame : public ::testing::Test {
protected:
    // Missing pictures are a broken checkout, not a reason to test nothing.
    void SetUp() override { ASSERT_EQ(rig().parts.size(), 6u) << "the mascot atlas is missing from resources/"; }

    const RigState dancing_ = DanceCycle::sample(2.25);
    const RigState smoking_ = SmokeCycle::plan().raw(2.0);
};

// The pictures are PNG files read as PNG, yet Qt's reader first asked every image-format plugin installed (JPEG,
// GIF, ICO) whether it reads PNG, and each stayed loaded in the program for the rest of its run.
TEST(QtArtwork, ReadingThePicturesLoadsNoImageFormatPlugin) {
    ASSERT_EQ(rig().parts.size(), 6u) << "the mascot atlas is missing from resources/";
    std::ifstream maps("/proc/self/maps");
    std::string mapping;
    while (std::getline(maps, mapping)) {
        EXPECT_EQ(mapping.find("/imageformats/"), std::string::npos) << mapping;
    }
}

// A reused image is cleared first: the last frame leaves nothing behind.
TEST_F(MascotFrame, ReusedImageShowsOnlyTheNewFrame) {
    QImage reused(312, 312, QImage::Format_ARGB32_Premultiplied);
    paintMascotFrame(reused, rig(), dancing_, 2.25, true);
    paintMascotFrame(reused, rig(), smoking_, 2.0, true);
    EXPECT_EQ(reused, renderMascotFrame(rig(), smoking_, 2.0, true, 2));
}

// The frame is drawn as a task of Qt's global thread pool; drawn from one of that pool's own threads it is drawn in
// place, even when the pool has no other thread to give.
TEST_F(MascotFrame, DrawsFromAPoolThreadWithoutWaitingForThePool) {
    const QImage expected = renderMascotFrame(rig(), dancing_, 2.25, true, 1);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QImage drawn;
    QSemaphore done;
    pool->start([&] {
        drawn = renderMascotFrame(rig(), dancing_, 2.25, true, 1);
        done.release();
    });
    done.acquire();
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(drawn, expected);
}

} // namespace
} // namespace dorvo

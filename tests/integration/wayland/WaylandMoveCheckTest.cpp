#include "WaylandRig.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandIdleNotifier.h"
#include "platform/linux/wayland/WaylandPointerEvents.h"
#include "platform/linux/wayland/WaylandTime.h"
#include "support/qt/PrivateBus.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::waitUntil;

// A mechanism that says it moved the pointer but never does: a desktop that silently ignores our input.
class IgnoredMover : public PointerMover {
public:
    MechanismStatus status() const override { return MechanismStatus::availableThrough("ignored"); }
    bool moveBy(double, double) override {
        ++moves;
        return true;
    }
    int moves = 0;
};

// Every move is read back on the session's own idle counter (sway's idle notifications here): when the
// counter did not reset, the desktop ignored the move, and the permission stops answering "granted" until
// the user asks to check again.
TEST(WaylandMoveCheckTest, AMoveTheDesktopIgnoredWithdrawsThePermission) {
    testing::Compositor sway{"sway", "", ""};
    QByteArray display = sway.display().toUtf8();
    WaylandConnection connection(display.constData());
    ASSERT_TRUE(connection.isOpen()) << connection.failure();
    WaylandIdleNotifier idle(connection);
    ASSERT_TRUE(idle.status().available) << idle.status().whyNot;
    IgnoredMover mover;
    WaylandPointerEvents pointer(&mover, &idle, [] { return std::optional(testing::kRigDisplay); });

    ASSERT_TRUE(waitUntil([&] { return idle.secondsSinceInput().value_or(0) > 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(pointer.canMove());
    std::optional<PointerMove> move = pointer.makeMouseMoved({645, 360});
    ASSERT_TRUE(move);
    pointer.post(*move);
    EXPECT_EQ(mover.moves, 1);
    double movedAt = monotonicSeconds();
    ASSERT_TRUE(waitUntil([&] { return monotonicSeconds() - movedAt > 1.0; }, std::chrono::seconds(5)));
    EXPECT_FALSE(pointer.canMove());
    EXPECT_NE(pointer.moveStatus().whyNot.find("ignored"), std::string::npos) << pointer.moveStatus().whyNot;
    EXPECT_FALSE(pointer.makeMouseMoved({640, 360}));

    pointer.recheck();
    EXPECT_TRUE(pointer.canMove());
}

} // namespace
} // namespace dorvo

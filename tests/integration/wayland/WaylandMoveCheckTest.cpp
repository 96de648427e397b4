// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaylandRig.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandIdleNotifier.h"
#include "platform/linux/wayland/WaylandPointerEvents.h"
#include "platform/linux/wayland/WaylandTime.h"
#include "support/qt/PrivateBus.h"

#include <functional>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::waitUntil;

// A mechanism that says it moved the pointer but never does: a desktop that silently ignores our input.
class IgnoredMover : public PointerMechanism {
public:
    MechanismStatus status() const override { return MechanismStatus::availableThrough("ignored"); }
    bool moveBy(double, double) override {
        ++moves;
        return true;
    }
    int moves = 0;
};

// Posts one ignored move after a quiet spell (and `beforeMove`), while the movement step runs, and reads the
// permission back once the check is due. Where the counter proves something, the check runs on its own after the
// move: its observers hear that the move was ignored before anyone reads, and hear again when the user asks to
// check again.
bool canMoveAfterAnIgnoredMove(IdleCounter& idle, IgnoredMover& mover, bool proves,
                               const std::function<void()>& beforeMove = {}) {
    WaylandPointerEvents pointer(&mover, &idle);
    auto watch = pointer.watchInput();
    int changes = 0;
    bool toldCanMove = true;
    auto observation = pointer.observeChanges([&] {
        ++changes;
        toldCanMove = pointer.canMove();
    });
    EXPECT_TRUE(waitUntil([&] { return idle.secondsSinceInput().value_or(0) > 2; }, std::chrono::seconds(20)));
    if (beforeMove) {
        beforeMove();
    }
    EXPECT_TRUE(pointer.canMove());
    std::optional<PointerMove> move = pointer.makeMouseMovedBy({5, 0});
    EXPECT_TRUE(move);
    if (!move) {
        return true;
    }
    pointer.post(*move);
    EXPECT_EQ(mover.moves, 1);
    double movedAt = monotonicSeconds();
    if (proves) {
        EXPECT_TRUE(waitUntil([&] { return changes == 1; }, std::chrono::seconds(10))) << changes;
        EXPECT_FALSE(toldCanMove);
    }
    // Past the check (where nothing is proved, past every check that may still come).
    EXPECT_TRUE(
        waitUntil([&] { return monotonicSeconds() - movedAt > (proves ? 1.0 : 8.5); }, std::chrono::seconds(12)));
    bool canMove = pointer.canMove();
    if (!canMove) {
        EXPECT_NE(pointer.moveStatus().whyNot.find("ignored"), std::string::npos) << pointer.moveStatus().whyNot;
        EXPECT_FALSE(pointer.makeMouseMovedBy({-5, 0}));
        pointer.recheck();
        EXPECT_TRUE(pointer.canMove());
        EXPECT_TRUE(waitUntil([&] { return changes == 2; })) << changes;
        EXPECT_TRUE(toldCanMove);
    } else {
        EXPECT_EQ(changes, 0);
    }
    return canMove;
}

// Every move is read back on GNOME's idle counter, which counts input whatever inhibits idling: when it did not
// reset, the desktop ignored the move, and the permission stops answering "granted" until the user asks to
// check again.
TEST(WaylandMoveCheckTest, AMoveGnomeIgnoredWithdrawsThePermission) {
    testing::Compositor mutter{"mutter", "", ""};
    MutterIdleMonitor idle(mutter.bus("move-check"));
    ASSERT_TRUE(idle.status().available) << idle.status().whyNot;
    IgnoredMover mover;
    EXPECT_FALSE(canMoveAfterAnIgnoredMove(idle, mover, true));
}

// Idle notifications (sway's and KWin's) fall silent while any client inhibits idling (a video player). While
// they count, a move must bring a "resumed", and one that brings none was ignored; while another app's
// inhibitor silences them, no "resumed" proves nothing, and must not end a shift that keeps a video-watching
// session awake.
TEST(WaylandMoveCheckTest, IdleNotificationsCheckAMoveOnlyWhileTheyCount) {
    for (const char* name : {"sway", "kwin"}) {
        for (bool inhibited : {false, true}) {
            SCOPED_TRACE(std::string(name) + (inhibited ? ", another app inhibits idling" : ""));
            testing::Compositor compositor{name, "", ""};
            QByteArray display = compositor.display().toUtf8();
            WaylandConnection connection(display.constData());
            ASSERT_TRUE(connection.isOpen()) << connection.failure();
            WaylandIdleNotifier idle(connection);
            ASSERT_TRUE(idle.status().available) << idle.status().whyNot;
            ASSERT_TRUE(idle.stopsWhileIdleInhibited());
            testing::PointerLogWindow window(compositor.display());
            ASSERT_TRUE(window.waitReady()) << window.transcript().toStdString();
            IgnoredMover mover;
            EXPECT_EQ(canMoveAfterAnIgnoredMove(idle, mover, !inhibited,
                                                [&] {
                                                    if (inhibited) {
                                                        ASSERT_TRUE(window.inhibitIdle());
                                                    }
                                                }),
                      inhibited);
        }
    }
}

} // namespace
} // namespace dorvo

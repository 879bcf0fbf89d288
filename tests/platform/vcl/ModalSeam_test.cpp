// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Dialogs.h"

#include <gmock/gmock.h>

namespace {

// Installs an answerer that settles one request itself and returns RunDialog for the other, then
// checks with a call counter that the real dialog runs for the second only.
TEST(ModalSeam, AnAnswererMayLeaveARequestToTheRealDialog)
{
    vcl::ModalSeam::setAnswerer([](const vcl::ModalRequest& request) {
        return request.text == "mine" ? vcl::mrNo : vcl::ModalSeam::RunDialog;
    });
    int realRuns = 0;
    auto real = [&] {
        ++realRuns;
        return vcl::mrOk;
    };
    vcl::ModalRequest mine;
    mine.text = "mine";
    vcl::ModalRequest other;
    other.text = "other";
    EXPECT_EQ(vcl::ModalSeam::run(mine, real), vcl::mrNo);
    EXPECT_EQ(realRuns, 0);
    EXPECT_EQ(vcl::ModalSeam::run(other, real), vcl::mrOk);
    EXPECT_EQ(realRuns, 1);
    EXPECT_TRUE(static_cast<bool>(vcl::ModalSeam::answerer()));
    // The answerer belongs to the type, not to an object, so it would outlive this test if it were
    // left set.
    vcl::ModalSeam::clearAnswerer();
    EXPECT_FALSE(static_cast<bool>(vcl::ModalSeam::answerer()));
}

} // namespace

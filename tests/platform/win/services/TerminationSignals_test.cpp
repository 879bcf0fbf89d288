// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/TerminationSignals.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <csignal>
#include <vector>

namespace {

// Runs the event loop until the handler has been called, within a generous bound.
void processUntil(const std::vector<int>& received, std::size_t count)
{
    // The size is looked at before each pass, so the loop ends as soon as enough signals have
    // come. If they never do, it gives up after 5000 passes and the caller's comparison fails
    // instead of hanging.
    for (int i = 0; i < 5000 && received.size() < count; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Gives the handler now set for a signal, to be compared with SIG_DFL and SIG_IGN.
void (*dispositionOf(int signalNumber))(int)
{
    struct sigaction current = {};
    // With no new action given, sigaction only reads the present one and changes nothing.
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

class TerminationSignalsTest : public testing::TestWithParam<int>
{
};

TEST_P(TerminationSignalsTest, ReachesTheHandlerOnTheEventLoopOnceThenDefaults)
{
    const int signalNumber = GetParam();
    std::vector<int> received;
    {
        const auto watched =
            win::TerminationSignals::install([&](int s) { received.push_back(s); });
        ASSERT_TRUE(watched) << watched.error();
        // Checked with ASSERT before raising: under the default disposition the signal would end
        // the test program.
        ASSERT_NE(dispositionOf(signalNumber), SIG_DFL);
        ASSERT_EQ(raise(signalNumber), 0);
        // Not from inside the signal handler: only when the loop runs.
        EXPECT_TRUE(received.empty());
        processUntil(received, 1);
        EXPECT_EQ(received, std::vector<int>{signalNumber});
        // A second signal would end the program at once.
        EXPECT_EQ(dispositionOf(signalNumber), SIG_DFL);
    }
    EXPECT_EQ(dispositionOf(signalNumber), SIG_DFL);
}

// Each signal gets an install of its own.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(TerminationSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    // Set before install(), as for a program that inherits an ignored SIGHUP from nohup.
    std::signal(SIGHUP, SIG_IGN);
    std::vector<int> received;
    {
        const auto watched =
            win::TerminationSignals::install([&](int s) { received.push_back(s); });
        ASSERT_TRUE(watched) << watched.error();
        EXPECT_EQ(dispositionOf(SIGHUP), SIG_IGN);
        EXPECT_NE(dispositionOf(SIGTERM), SIG_DFL);
        // Raised before SIGTERM and before the loop runs, so a watched SIGHUP would show up in
        // received.
        raise(SIGHUP);
        raise(SIGTERM);
        processUntil(received, 1);
        EXPECT_EQ(received, std::vector<int>{SIGTERM});
    }
    EXPECT_EQ(dispositionOf(SIGHUP), SIG_IGN);
    // The disposition outlives the test, and an ignored SIGHUP would then stay ignored for later
    // tests in this process.
    std::signal(SIGHUP, SIG_DFL);
}

TEST(TerminationSignals, TheHandlersGoWithTheObject)
{
    {
        const auto watched = win::TerminationSignals::install([](int) {});
        ASSERT_TRUE(watched) << watched.error();
        EXPECT_NE(dispositionOf(SIGINT), SIG_DFL);
    }
    EXPECT_EQ(dispositionOf(SIGINT), SIG_DFL);
    // And a new one can be made.
    const auto again = win::TerminationSignals::install([](int) {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_NE(dispositionOf(SIGINT), SIG_DFL);
}

TEST(TerminationSignals, ASecondOneIsRefusedWithTheReasonAndTheFirstKeepsWatching)
{
    // Declared before the object whose handler writes to it, so it is still there as long as
    // signals are watched.
    std::vector<int> received;
    const auto first = win::TerminationSignals::install([&](int s) { received.push_back(s); });
    ASSERT_TRUE(first) << first.error();
    const auto second = win::TerminationSignals::install([](int) {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "TerminationSignals: only one may exist");
    // Had the refused install put the dispositions back to default, this would end the program.
    ASSERT_EQ(raise(SIGTERM), 0);
    processUntil(received, 1);
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
}

} // namespace

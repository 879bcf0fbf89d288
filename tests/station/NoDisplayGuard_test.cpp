// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/NoDisplayGuard.h"

#include <QLoggingCategory>

#include <gmock/gmock.h>

#include <optional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Checks how NoDisplayGuard holds Qt's log messages and how it words the lack of a display. In the
// message tests capture() is Qt's handler before the guard is made, so what the guard passes on
// lands in the list behind seen(), where order and content can be compared. The text tests set
// three environment variables from a table row and compare noDisplayText() with that row. Both
// fixtures change state of the whole process and put it back in TearDown.
Q_LOGGING_CATEGORY(lcGuardTest, "lapsecam.guardtest")

struct Seen
{
    QtMsgType type;
    std::string category;
    std::string message;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen>& seen()
{
    // Qt's handler is a plain function pointer without user data, so capture() has to reach its
    // list through a static. The list outlives a test and must be cleared for the next.
    static std::vector<Seen> messages;
    return messages;
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category of a log context may be null, and making a std::string from a null pointer is
    // undefined behaviour.
    seen().push_back({type, context.category ? context.category : "", message.toStdString()});
}

class NoDisplayGuardMessages : public testing::Test
{
protected:
    void SetUp() override
    {
        seen().clear();
        // Must come before the test body makes its guard, so that capture is the handler the guard
        // finds and gives back.
        m_previous = qInstallMessageHandler(&capture);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(NoDisplayGuardMessages, HoldsQtsMessagesUntilThePlatformIsUpThenPassesThemOn)
{
    NoDisplayGuard guard;
    qCWarning(lcGuardTest) << "could not connect";
    qCInfo(lcGuardTest) << "started after all";
    EXPECT_THAT(seen(), IsEmpty());
    guard.done();
    EXPECT_THAT(seen(), ElementsAre(Seen{QtWarningMsg, "lapsecam.guardtest", "could not connect"},
                                    Seen{QtInfoMsg, "lapsecam.guardtest", "started after all"}));
    qCWarning(lcGuardTest) << "later";
    // Two held messages and this one make three; a guard that still held messages would leave the
    // count at 2.
    EXPECT_EQ(seen().size(), 3u) << "the previous handler is back";
}

TEST_F(NoDisplayGuardMessages, PassesOnWhatItHeldWhenItGoesWithoutDone)
{
    {
        NoDisplayGuard guard;
        qCWarning(lcGuardTest) << "held";
    }
    // The guard's scope has ended without done(), so its destructor must have delivered the
    // message, and once.
    EXPECT_THAT(seen(), ElementsAre(Seen{QtWarningMsg, "lapsecam.guardtest", "held"}));
}

struct Environment
{
    const char* platform; // nullptr: not set
    const char* display;
    const char* wayland;
    const char* expected;
};

void PrintTo(const Environment& e, std::ostream* os)
{
    *os << "QT_QPA_PLATFORM=" << (e.platform ? e.platform : "-")
        << " DISPLAY=" << (e.display ? e.display : "-")
        << " WAYLAND_DISPLAY=" << (e.wayland ? e.wayland : "-");
}

class NoDisplayText : public testing::TestWithParam<Environment>
{
protected:
    void SetUp() override
    {
        // Keeps unset apart from set but empty, as qgetenv() gives an empty array for both. An
        // entry of m_saved has the index of its name in Names.
        for (const char* name : Names)
            m_saved.push_back(qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(Names); ++i)
            set(Names[i], m_saved[i] ? m_saved[i]->constData() : nullptr);
    }
    static void set(const char* name, const char* value)
    {
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    static constexpr const char* Names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

private:
    std::vector<std::optional<QByteArray>> m_saved;
};

TEST_P(NoDisplayText, SaysWhatIsMissingAndPointsToHeadless)
{
    const Environment& e = GetParam();
    set("QT_QPA_PLATFORM", e.platform);
    set("DISPLAY", e.display);
    set("WAYLAND_DISPLAY", e.wayland);
    EXPECT_EQ(NoDisplayGuard::noDisplayText(),
              std::string(e.expected) + "; 'lapsecam --headless' records without one");
}

// An empty variable counts as unset: the second row expects the first row's text. With both
// displays set the text names both, DISPLAY first, while vnc with neither set is reported by the
// platform's name.
INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayText,
    testing::Values(
        Environment{nullptr, nullptr, nullptr,
                    "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        Environment{nullptr, "", "",
                    "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        Environment{nullptr, ":77", nullptr,
                    "no display to show the window on (cannot connect to DISPLAY \":77\")"},
        Environment{"xcb", ":77", nullptr,
                    "no display to show the window on (cannot connect to DISPLAY \":77\")"},
        Environment{"xcb", nullptr, nullptr,
                    "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        Environment{nullptr, nullptr, "wayland-1",
                    "no display to show the window on (cannot connect to WAYLAND_DISPLAY "
                    "\"wayland-1\")"},
        Environment{"wayland", ":0", "wayland-0",
                    "no display to show the window on (cannot connect to DISPLAY \":0\" or "
                    "WAYLAND_DISPLAY \"wayland-0\")"},
        Environment{"vnc", nullptr, nullptr,
                    "cannot show the window (Qt's platform \"vnc\" cannot be started)"}));

} // namespace

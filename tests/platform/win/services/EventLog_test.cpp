// SPDX-License-Identifier: GPL-2.0-or-later
// The event log's lines: the local time with its zone, the category and the text; under the
// journal the syslog priority instead of the time; Qt's start-up noise left out.
#include "platform/win/services/EventLog.h"

#include "platform/win/services/InstanceName.h"

#include "support/vcl/TempFolder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks the format by letting Qt render a message with the pattern that installEventLogFormat()
// has set, so nothing has to be caught from stderr. The environment decides between the two
// formats: the formatting tests first set JOURNAL_STREAM, and TZ where a time is shown, then
// install the format, then render. ScopedEnv undoes both the variable and the pattern. The last
// test goes through a message handler instead, to see which messages are passed on.
QString formatted(QtMsgType type, const char* text)
{
    // No file, line or function is given: the category is the part of the context that the
    // expected lines show.
    const QMessageLogContext context(nullptr, 0, nullptr, lcRecording().categoryName());
    return qFormatLogMessage(type, context, QString::fromUtf8(text));
}

// Sets an environment variable for the test's length.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // gave. A variable that was not set leaves m_old empty, which is not the same as one set
        // to "".
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
        ::tzset();
    }
    ~ScopedEnv()
    {
        // A variable that was unset before is unset again, not left behind as an empty one.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
        ::tzset();
        // The pattern is process-wide, so the one the test installed is cleared with the variable.
        qSetMessagePattern(QString());
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Gives a descriptor's device and inode in decimal, joined by a colon, the form JOURNAL_STREAM
// has: device 5 and inode 9 give "5:9".
std::string streamOf(int fd)
{
    struct stat info
    {
    };
    EXPECT_EQ(::fstat(fd, &info), 0);
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

TEST(EventLogTest, ALineCarriesTheTimeWithItsZoneTheCategoryAndTheText)
{
    // An empty value keeps the journal format out even when the tests themselves run under the
    // journal.
    const ScopedEnv noJournal("JOURNAL_STREAM", "");
    // Two zones, so that an abbreviation fixed to either one would fail the other round.
    for (const auto& [zone, abbreviation] : {std::pair{"UTC", "UTC"}, {"Asia/Kolkata", "IST"}}) {
        const ScopedEnv tz("TZ", zone);
        win::installEventLogFormat();
        const QString line = formatted(QtWarningMsg, "Not recording into /v/20240305_07.AVI: full");
        // The anchors at both ends rule out anything before the time or after the text, a priority
        // prefix included.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                                      "%1 lapsecam\\.recording: Not recording "
                                                      "into /v/20240305_07\\.AVI: full$")
                                           .arg(abbreviation))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    }
}

TEST(EventLogTest, UnderTheJournalALineStartsWithItsPriorityAndHasNoTimeOfItsOwn)
{
    // Names stderr's own device and inode, so stderr passes for the journal wherever it really
    // goes.
    const ScopedEnv journal("JOURNAL_STREAM", streamOf(STDERR_FILENO));
    win::installEventLogFormat();
    // The numbers are syslog's: 3 is an error, 4 a warning and 6 information.
    EXPECT_EQ(formatted(QtCriticalMsg, "Not recording into /v/x.AVI: full"),
              "<3>lapsecam.recording: Not recording into /v/x.AVI: full");
    EXPECT_EQ(formatted(QtWarningMsg, "Camera lost"), "<4>lapsecam.recording: Camera lost");
    EXPECT_EQ(formatted(QtInfoMsg, "Recording started"),
              "<6>lapsecam.recording: Recording started");
}

// The lines of several copies in one log tell their profiles apart; a copy with none is as before.
TEST(EventLogTest, AnInstanceNameIsOnEveryLineBeforeTheCategory)
{
    win::setInstanceName("garage");
    {
        const ScopedEnv journal("JOURNAL_STREAM", streamOf(STDERR_FILENO));
        win::installEventLogFormat();
        EXPECT_EQ(formatted(QtCriticalMsg, "Not recording"),
                  "<3>[garage] lapsecam.recording: Not recording");
    }
    {
        const ScopedEnv noJournal("JOURNAL_STREAM", "");
        const ScopedEnv tz("TZ", "UTC");
        win::installEventLogFormat();
        const QString line = formatted(QtInfoMsg, "Recording started");
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC "
                                              "\\[garage\\] lapsecam\\.recording: "
                                              "Recording started$"))
                .match(line)
                .hasMatch())
            << line.toStdString();
    }
    // The name belongs to the whole process: clearing it shows that the brackets go with it, and
    // keeps it off the lines of later tests.
    win::setInstanceName("");
    const ScopedEnv journal("JOURNAL_STREAM", streamOf(STDERR_FILENO));
    win::installEventLogFormat();
    EXPECT_EQ(formatted(QtInfoMsg, "Recording started"),
              "<6>lapsecam.recording: Recording started");
}

TEST(EventLogTest, JournalStreamCountsOnlyWhenItNamesTheDescriptorItself)
{
    testing_support::TempFolder folder;
    const std::string path = folder.path() + "/log";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct stat info
    {
    };
    ASSERT_EQ(::fstat(fd, &info), 0);
    const std::string device = std::to_string(info.st_dev);
    const std::string inode = std::to_string(info.st_ino);
    // With device 5 and inode 9, "5:9" alone counts. "5:10" names another stream, and an empty
    // value, "5", "5:9:1", "journal" and ":9" do not have the form of a device and an inode.
    const struct
    {
        std::string value;
        bool journal;
    } cases[] = {
        {device + ":" + inode, true},
        {device + ":" + std::to_string(info.st_ino + 1), false}, // another stream: redirected
        {"", false},
        {device, false},
        {device + ":" + inode + ":1", false},
        {"journal", false},
        {":" + inode, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::IsJournalStream(QByteArray::fromStdString(c.value), fd), c.journal)
            << c.value;
    ::close(fd);
    // The same value matched while fd was open; a closed descriptor has no device or inode to
    // compare.
    EXPECT_FALSE(win::IsJournalStream(QByteArray::fromStdString(device + ":" + inode), fd));
}

// A Qt message handler is a plain function and cannot capture, so the test lends it its vector
// through this pointer. While it is null, messages are dropped.
std::vector<QString>* g_seen = nullptr;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_seen != nullptr)
        g_seen->push_back(message);
}

TEST(EventLogTest, QtsStartUpNoiseIsLeftOutAndEverythingElseGoesOn)
{
    std::vector<QString> seen;
    g_seen = &seen;
    // The recorder has to be in place first, because installEventLogFormat() passes messages on to
    // the handler it finds. Installed afterwards, the recorder would take the filter's place and
    // see the noise as well.
    qInstallMessageHandler(recordMessage);
    win::installEventLogFormat();
    qWarning("This plugin does not support propagateSizeHints()");
    // Also a plain qWarning without a category of its own, so the line above has to be recognised
    // by its text and not by its type or category.
    qWarning("QFont::setPixelSize: Pixel size <= 0 (0)");
    qCWarning(lcCamera, "Camera lost");
    // Qt's default handler is put back and the pointer cleared before seen goes out of scope.
    qInstallMessageHandler(nullptr);
    g_seen = nullptr;
    qSetMessagePattern(QString());
    // The recorder gets the bare texts: the pattern is applied by whoever writes the line, not
    // before it is handed on.
    EXPECT_EQ(seen,
              (std::vector<QString>{"QFont::setPixelSize: Pixel size <= 0 (0)", "Camera lost"}));
}

} // namespace

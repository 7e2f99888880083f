#pragma once
// The process's peak resident size, for tests that bound the memory a piece of work takes: reset
// the peak, do the work, read the peak.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace moxly::test {

// Resident size now, in bytes.
inline int64_t residentBytes(const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The highest resident size since the last resetPeak() (or since the process started).
inline int64_t peakResidentBytes() { return residentBytes("VmHWM:"); }

// Starts the peak over at the resident size now; false where the system does not allow it.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Under the address sanitizer freed memory stays resident in its quarantine, so a peak follows the
// bytes that passed through rather than the bytes held at once. There the running test is run
// again in a child of this program with the quarantine off, and this answers true once it has
// checked the child's outcome (the caller then returns); elsewhere, and in that child, it answers
// false and the caller measures.
inline bool measuredInChild()
{
#if defined(__SANITIZE_ADDRESS__)
    static const char* const marker = "MOXLY_TEST_MEASURING";
    if (qEnvironmentVariableIsSet(marker))
        return false;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(marker), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS"))
                                                           + QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
    EXPECT_TRUE(child.waitForFinished(600'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    for (const QByteArray& line : output.split('\n'))
        if (line.contains("peak"))
            std::printf("%s\n", line.constData());
    return true;
#else
    return false;
#endif
}

} // namespace moxly::test
